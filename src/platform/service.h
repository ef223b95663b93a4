#pragma once
// The operating system's service manager: registering the program as a service that starts with
// the system, and running under it. systemd on Linux (a unit file), the service control manager on
// Windows.
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace syncservice::platform {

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
    int stopTimeoutSeconds = 30;  // how long the service manager waits after asking it to stop
};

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

// The registrar of this system: systemd with its units in `unitDir`; on Windows the service
// control manager (`unitDir` unused).
std::unique_ptr<IServiceRegistrar> makeServiceRegistrar(const std::filesystem::path& unitDir);

// The registration as text, for another machine: systemd's unit file; on Windows the sc.exe
// commands that register the service.
std::string registrationText(const ServiceDefinition& service);

// The process as the service manager runs it. On Windows, unless `console`, the process hands
// itself to the service control manager's dispatcher on a thread of its own; the manager's stop
// and shut-down controls then request a stop as Ctrl-C does on the console (StopRequest). Linux's
// systemd runs the process as it runs in the foreground: nothing to do there.
class ServiceRun {
public:
    ServiceRun(const std::string& name, bool console);
    ~ServiceRun();  // reports the service stopped and waits for the dispatcher to return
    ServiceRun(const ServiceRun&) = delete;
    ServiceRun& operator=(const ServiceRun&) = delete;

    // Empty once the service manager has started the service (or without one); otherwise the
    // dispatcher's failure as the system words it, already written to the event log.
    std::optional<std::string> failure();
    // The start-up is done: the service is reported running.
    void running();
    // The exit status the service reports when it stops (0 unless set).
    void setExitCode(int code);

    struct State;  // the system's own (the dispatcher's thread and the service's status)

private:
    std::unique_ptr<State> state_;
};

}  // namespace syncservice::platform
