#pragma once
// TDmDados: the data module whose creation runs the whole start-up. It finds and reads the
// configuration file, enciphers a hand-written connection section, reads the credentials and the
// port, restarts the server container on that port and opens the start-up database connection
// (FdOracle), asking a person to retry when that fails. It works on its own copy of the connection
// values and publishes it to the shared values that sessions read: once the configuration file has
// been read, and again when the login dialog has given new credentials.
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/server_control.h"
#include "host/crypt.h"
#include "host/ini_file.h"

namespace syncservice {
class Settings;
}

namespace syncservice::host {

inline constexpr const char* kConfigFileName = "Pexallk32.dll";
// The second place searched for the configuration file: /etc/syncservice on Linux, the Windows
// system folder on Windows.
std::string defaultSystemDir();
inline constexpr const char* kDefaultPort = "211";

// What the login dialog shows and gives back.
struct LoginFields {
    std::string userName;  // "User_Name"
    std::string password;  // "Password": never shown
    std::string database;  // "Database"
};

// The person at the console, when there is one.
class IPrompter {
public:
    virtual ~IPrompter() = default;
    // A Yes/No question; No when nobody can answer.
    virtual bool askYesNo(const std::string& title, const std::string& text) = 0;
    // The login dialog, filled with the current values; false when cancelled or nobody can answer.
    virtual bool askLogin(const std::string& caption, LoginFields& fields) = 0;
};

// Raised by a prompter when the process is told to stop while it waits for an answer.
class PromptCancelled : public std::runtime_error {
public:
    PromptCancelled() : std::runtime_error("interrupted") {}
};

// The start-up database connection (FdOracle). It stays open for the life of the process.
class IStartupDatabase {
public:
    virtual ~IStartupDatabase() = default;
    // Opens the connection; throws std::exception with the driver's text.
    virtual void connect(const LoginFields& login) = 0;
    virtual void close() noexcept = 0;
    virtual bool connected() const = 0;
};

// Why start-up gave up. The value is the process's exit status (README, Operations), so that an
// administrator or a supervisor tells a port that could not be opened from a database that could
// not be reached without reading the log.
enum class StartupFailure : int {
    Other = 1,     // configuration file missing or unusable, start-up interrupted
    Listen = 4,    // the transports could not be started on the configured ports
    Database = 5,  // the start-up database connection could not be opened
};

// Start-up gave up; the reason has been logged and is the message.
class StartupError : public std::runtime_error {
public:
    explicit StartupError(const std::string& what, StartupFailure failure = StartupFailure::Other)
        : std::runtime_error(what), failure_(failure) {}
    StartupFailure failure() const noexcept { return failure_; }

private:
    StartupFailure failure_;
};

// The configuration file in the base folder, else in the system folder, else empty; logs nothing
// (the administrator's configuration check uses it too).
std::filesystem::path findConfigFile(const std::filesystem::path& baseDir, const std::filesystem::path& systemDir);
// CaminhoArquivoIni: the configuration file in the base folder, else in the system folder, else
// empty. Logs "Caminho Pexallk: " + the result.
std::filesystem::path CaminhoArquivoIni(const std::filesystem::path& baseDir,
                                        const std::filesystem::path& systemDir);

// F_CarregaPexal: finds the enciphered key whose deciphered name is vChave, in any enciphered
// section (the first match in file order). Gives the stored value, still enciphered, and the
// stored section and key names. Names that do not decipher are passed over.
bool F_CarregaPexal(const IniFile& vFileIni, const Crypt& crypt, std::string_view vChave,
                    std::string& vValor_Ori, std::string& vDescr, std::string& vDescr1);

class TDmDados {
public:
    struct Services {
        std::unique_ptr<IStartupDatabase> database;
        std::unique_ptr<IPrompter> prompter;
    };

    // Runs the start-up. Throws StartupError when it gives up (configuration file missing,
    // unreadable or not writable, a stored value that does not decipher; the transports not
    // started or no connection after the last attempt, whose error the message names).
    // Settings read: "system-dir", the cipher key (see cipherKeyFromSettings).
    TDmDados(const Settings& settings, IServerControl& container, SharedConnectionValues& values,
             Services services);
    ~TDmDados();
    TDmDados(const TDmDados&) = delete;
    TDmDados& operator=(const TDmDados&) = delete;

    // The base folder, which plays the executable's folder.
    const std::filesystem::path& RetornaCaminhoEXE() const { return baseDir_; }
    const std::filesystem::path& configFile() const { return iniPath_; }
    const ConnectionValues& values() const { return values_; }
    bool connected() const { return database_->connected(); }

    static void P_Gera_Log(std::string_view vErro);

private:
    void ControlaCreate();
    void P_Cryptografia_Conexao(IniFile& vIniFile);
    void P_Cryptografia_Porta(IniFile& vIniFile);
    bool F_Realiza_Conexao(IniFile& vIniFile);
    [[noreturn]] void giveUp(const std::string& line, StartupFailure failure = StartupFailure::Other);
    void publishValues() { shared_.set(values_); }
    // The text with every occurrence of the password masked: driver messages must not carry it.
    std::string withoutPassword(std::string text) const;

    std::filesystem::path baseDir_;
    std::filesystem::path systemDir_;
    std::filesystem::path iniPath_;
    Crypt crypt_;
    IServerControl& container_;
    SharedConnectionValues& shared_;
    ConnectionValues values_;  // the start-up's working copy
    std::unique_ptr<IStartupDatabase> database_;
    std::unique_ptr<IPrompter> prompter_;
    LoginFields params_;  // FdOracle's current "User_Name", "Password", "Database"
    // The last failed connection attempt: its error (password masked) and the step it failed in.
    std::string lastError_;
    StartupFailure lastFailure_ = StartupFailure::Database;
};

}  // namespace syncservice::host
