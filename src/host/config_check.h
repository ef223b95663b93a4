#pragma once
// The administrator's configuration check (--check-config): reads the configuration file the
// service would use, without changing it and without connecting to the database, and says what
// is wrong. The package's maintainer scripts start the service only when it passes.
#include <filesystem>
#include <ostream>

namespace syncservice {
class Settings;
}

namespace syncservice::host {

// The value the example configuration file holds in place of each credential.
inline constexpr const char* kExampleValue = "ALTERAR";

enum class ConfigCheck {
    Ok = 0,
    Invalid = 1,      // unreadable file, values that do not decipher, a bad port or setting
    NotConfigured = 3 // no configuration file, or the example values still in it
};

// Checks the configuration file found as the service finds it (base folder first, then
// "system-dir"), writes one line per finding to `out`, and answers the verdict.
ConfigCheck checkConfiguration(const Settings& settings, std::ostream& out);

}  // namespace syncservice::host
