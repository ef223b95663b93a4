#pragma once
// Process-wide settings that are not part of the configuration file: folders, ports, limits,
// secrets moved out of the code. Each value is looked up, in this order, in the command line
// (`--name value` or `--name=value`), the environment (`SYNCSERVICE_NAME`, upper case, '-' as
// '_'), and finally the default the caller gives. Every subsystem reads its own names; the README
// lists them all.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace syncservice {

class Settings {
public:
    Settings() = default;
    // Parses argv. Options start with "--"; the service switches (INSTALL, UNINSTALL, SILENT,
    // written after '/' or '-', any case) and the administrator's commands without a value
    // (--version, --check-config, --print-unit: switches VERSION, CHECK-CONFIG, PRINT-UNIT) are
    // collected apart. Anything else is an error.
    static Settings fromCommandLine(int argc, const char* const* argv);

    void set(const std::string& name, std::string value);
    std::optional<std::string> find(const std::string& name) const;
    std::string get(const std::string& name, const std::string& fallback = {}) const;
    std::int64_t getInt(const std::string& name, std::int64_t fallback) const;
    bool getBool(const std::string& name, bool fallback) const;

    // Upper-cased switches seen on the command line: "INSTALL", "UNINSTALL", "SILENT".
    const std::vector<std::string>& switches() const { return switches_; }
    bool hasSwitch(const std::string& upperName) const;

    // The folder that plays "the executable's folder": --base-dir, else the executable's folder.
    const std::filesystem::path& baseDir() const { return baseDir_; }
    void setBaseDir(std::filesystem::path dir) { baseDir_ = std::move(dir); }

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> switches_;
    std::filesystem::path baseDir_;
};

// The command-line options that take no value ("version", "check-config", "print-unit").
bool isValuelessOption(const std::string& name);

// The folder of the running executable (the working folder when the system does not tell).
std::filesystem::path executableDir();

}  // namespace syncservice
