#pragma once
// Registration of the service with the operating system's service manager. The start-up runs
// first; then the switch INSTALL registers the service and UNINSTALL removes it.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace syncservice {
class Settings;
}

namespace syncservice::host {

// The service object: what the service manager knows of the process.
struct ServiceDefinition {
    std::string name;          // service (unit) name
    std::string displayName;   // shown by the service manager
    std::string description;   // longer text, written after install; may be skipped
    std::filesystem::path executable;
    std::vector<std::string> arguments;  // command-line options the service is started with
    std::filesystem::path workingDirectory;  // relative paths in the options are read from here
    std::string user;  // the account the service runs as; empty: the service manager's default
    // Folders the service writes (base folder, mapped ERP folders): left writable by the sandbox.
    std::vector<std::filesystem::path> writablePaths;
    int stopTimeoutSeconds = 30;  // how long the service manager waits after SIGTERM
};

// TSyncService_Castelora: service name, display name and description of this service.
ServiceDefinition syncServiceDefinition();

class RegistrationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IServiceRegistrar {
public:
    virtual ~IServiceRegistrar() = default;
    // Registers the service with automatic start. Throws RegistrationError.
    virtual void install(const ServiceDefinition& service) = 0;
    // Removes the registration. Throws RegistrationError, also when it is not registered.
    virtual void uninstall(const ServiceDefinition& service) = 0;
};

// systemd: <unit-dir>/<name>.service (Description = display name), enabled through a symbolic link
// in <unit-dir>/multi-user.target.wants/, and the description in the drop-in
// <unit-dir>/<name>.service.d/description.conf as X-Description (skipped silently when it cannot
// be written). systemctl daemon-reload runs only when the unit folder is the running system's.
class SystemdRegistrar final : public IServiceRegistrar {
public:
    explicit SystemdRegistrar(std::filesystem::path unitDir);
    void install(const ServiceDefinition& service) override;
    void uninstall(const ServiceDefinition& service) override;

    const std::filesystem::path& unitDir() const { return unitDir_; }
    std::filesystem::path unitPath(const ServiceDefinition& service) const;
    // The unit file text for a service.
    static std::string unitText(const ServiceDefinition& service);

private:
    void reloadIfSystem() const;
    std::filesystem::path unitDir_;
};

inline constexpr const char* kSystemUnitDir = "/etc/systemd/system";

// Whether a unit folder is the one systemd of this machine reads, with systemd running.
bool isRunningSystemsUnitDir(const std::filesystem::path& unitDir);

// One ExecStart= word: quoted when needed, with systemd's specifier and variable characters
// escaped, so that any path or value reaches the process unchanged.
std::string systemdQuote(const std::string& word);

// The options a registered service starts with: "--base-dir=<absolute base folder>", then every
// other option of this command line as "--name=value", except base-dir and unit-dir.
std::vector<std::string> serviceArguments(int argc, const char* const* argv,
                                          const std::filesystem::path& baseDir);

// The registrar for this platform, configured from setting "unit-dir".
std::unique_ptr<IServiceRegistrar> makeServiceRegistrar(const Settings& settings);

}  // namespace syncservice::host
