/*
 * Checks the configuration file without writing it or connecting to the database. It finds the
 * file as the service does, builds the cipher, loads the file, then checks the three connection
 * values and the sync port, printing one line per finding. A missing file, a cipher key error or
 * an unreadable file ends the check at once. Later findings are combined by `worse`, so a single
 * NotConfigured or Invalid finding sets the verdict, and Invalid outranks NotConfigured.
 * Credentials are checked in the same two layouts the service reads: plain values in CONEXAO, or
 * enciphered entries found through F_CarregaPexal.
 */
#include "host/config_check.h"

#include <array>
#include <charconv>
#include <optional>

#include "common/settings.h"
#include "host/crypt.h"
#include "host/dm_dados.h"
#include "host/ini_file.h"

namespace syncservice::host {
namespace fs = std::filesystem;

namespace {
// Checked in this order in both layouts.
constexpr std::array<const char*, 3> kCredentials{"USUARIO", "PASS", "SERVER"};

// Passes only when the whole text is a decimal number 1..65535; '0', '65536', ' 80' and '80a' all
// fail.
bool validPort(const std::string& text) {
    int port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    return ec == std::errc() && end == text.data() + text.size() && port > 0 && port < 65536;
}
}  // namespace

ConfigCheck checkConfiguration(const Settings& settings, std::ostream& out) {
    const fs::path systemDir = settings.get("system-dir", defaultSystemDir());
    const fs::path path = findConfigFile(settings.baseDir(), systemDir);
    if (path.empty()) {
        out << "no configuration file " << kConfigFileName << " in " << settings.baseDir().string() << " or "
            << systemDir.string() << "\n";
        return ConfigCheck::NotConfigured;
    }
    out << "configuration file: " << path.string() << "\n";

    // Optional so a key error can be reported before any Crypt exists, since Crypt has no default
    // constructor.
    std::optional<Crypt> crypt;
    try {
        crypt.emplace(cipherKeyFromSettings(settings));
    } catch (const std::exception& e) {
        out << "cipher key: " << e.what() << "\n";
        return ConfigCheck::Invalid;
    }
    IniFile ini;
    try {
        ini = IniFile::load(path);
    } catch (const std::exception& e) {
        out << "cannot read the configuration file: " << e.what() << "\n";
        return ConfigCheck::Invalid;
    }

    ConfigCheck verdict = ConfigCheck::Ok;
    // Keeps the worst finding: Invalid always replaces the verdict, NotConfigured replaces only
    // Ok. So Invalid followed by NotConfigured stays Invalid.
    auto worse = [&verdict](ConfigCheck c) {
        if (c == ConfigCheck::Invalid || verdict == ConfigCheck::Ok) verdict = c;
    };
    // A USUARIO key in CONEXAO selects the plain layout, the same test P_Cryptografia_Conexao
    // makes before enciphering it at start.
    if (ini.valueExists("CONEXAO", "USUARIO")) {
        // Plain values, enciphered by the service's first start.
        for (const char* key : kCredentials) {
            const std::string value = ini.readString("CONEXAO", key);
            if (value.empty()) {
                out << "CONEXAO/" << key << " is empty\n";
                worse(ConfigCheck::NotConfigured);
            } else if (value == kExampleValue) {
                out << "CONEXAO/" << key << " still holds the example value " << kExampleValue << "\n";
                worse(ConfigCheck::NotConfigured);
            }
        }
        // Printed only while the verdict is still Ok, that is when all three values passed.
        if (verdict == ConfigCheck::Ok) out << "connection values: plain, enciphered at the first start\n";
    } else {
        // Enciphered values: every credential must be present and decipher.
        for (const char* key : kCredentials) {
            std::string stored, section, name;
            // An absent key and a present but empty value both count as not configured.
            if (!F_CarregaPexal(ini, *crypt, key, stored, section, name) || stored.empty()) {
                out << "connection value " << key << " is missing\n";
                worse(ConfigCheck::NotConfigured);
                continue;
            }
            try {
                // Deciphered only to compare with the example value; the plain credential is never
                // printed.
                const std::string plain = (*crypt)("D", stored);
                if (plain == kExampleValue) {
                    out << "connection value " << key << " still holds the example value\n";
                    worse(ConfigCheck::NotConfigured);
                }
            } catch (const CryptConversionError&) {
                out << "connection value " << key << " does not decipher with this cipher key\n";
                worse(ConfigCheck::Invalid);
            }
        }
        if (verdict == ConfigCheck::Ok) out << "connection values: enciphered\n";
    }
    // An empty or absent port is not a fault, because the service then uses kDefaultPort and
    // writes it into the file.
    const std::string port = ini.readString("SINCRONISMO", "PORTA_SINCRONISMO");
    if (port.empty()) {
        out << "port: " << kDefaultPort << " (none in the file)\n";
    } else if (!validPort(port)) {
        out << "SINCRONISMO/PORTA_SINCRONISMO is not a port: " << port << "\n";
        worse(ConfigCheck::Invalid);
    } else {
        out << "port: " << port << "\n";
    }
    out << (verdict == ConfigCheck::Ok              ? "configuration OK"
            : verdict == ConfigCheck::NotConfigured ? "configuration not complete"
                                                    : "configuration invalid")
        << "\n";
    return verdict;
}

}  // namespace syncservice::host
