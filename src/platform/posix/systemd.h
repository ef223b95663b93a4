#pragma once
// systemd's side of platform/service.h, for Linux only: the unit file and its words.
#include <filesystem>
#include <string>

#include "platform/service.h"

namespace syncservice::platform {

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

// Whether a unit folder is the one systemd of this machine reads, with systemd running.
bool isRunningSystemsUnitDir(const std::filesystem::path& unitDir);

// One ExecStart= word: quoted when needed, with systemd's specifier and variable characters
// escaped, so that any path or value reaches the process unchanged.
std::string systemdQuote(const std::string& word);

}  // namespace syncservice::platform
