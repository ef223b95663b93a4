#pragma once
// What the start-up sequence needs of the server container, and the connection values it hands to
// every new session. The data module fills ConnectionValues once during start-up; sessions only
// read them afterwards.
#include <string>

namespace syncservice {

struct ConnectionValues {
    std::string vUsuario;    // database user, deciphered
    std::string vSenha;      // database password, deciphered; never logged
    std::string vDataBase;   // database name / TNS alias, deciphered
    std::string vPortaSync;  // HTTP port as text
};

class IServerControl {
public:
    virtual ~IServerControl() = default;
    // Stop the transports, set their ports from the port text, start them again. Throws
    // std::exception with a readable message when the text is not a port number or a port
    // cannot be opened.
    virtual void restart(const std::string& portText) = 0;
    // Close the transports, end every session and release its database connection.
    virtual void stop() noexcept = 0;
};

}  // namespace syncservice
