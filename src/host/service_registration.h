#pragma once
// Registration of the service with the operating system's service manager. The start-up runs
// first; then the switch INSTALL registers the service and UNINSTALL removes it. The service
// managers themselves (systemd, Windows' service control manager) are reached through
// platform/service.h.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/service.h"

namespace syncservice {
class Settings;
}

namespace syncservice::host {

using platform::IServiceRegistrar;
using platform::RegistrationError;
using platform::ServiceDefinition;

// TSyncService_Castelora: service name, display name and description of this service.
ServiceDefinition syncServiceDefinition();

inline constexpr const char* kSystemUnitDir = "/etc/systemd/system";

// The options a registered service starts with: "--base-dir=<absolute base folder>", then every
// other option of this command line as "--name=value", except base-dir and unit-dir.
std::vector<std::string> serviceArguments(int argc, const char* const* argv,
                                          const std::filesystem::path& baseDir);

// The registrar for this platform, configured from setting "unit-dir" (systemd's unit folder).
std::unique_ptr<IServiceRegistrar> makeServiceRegistrar(const Settings& settings);

}  // namespace syncservice::host
