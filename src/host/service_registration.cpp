/*
 * Supplies the service manager with this service's names, with the options a registered service
 * starts with, and with the platform registrar for the configured unit folder.
 */
#include "host/service_registration.h"

#include "common/settings.h"
#include "platform/service.h"

namespace syncservice::host {
namespace fs = std::filesystem;

ServiceDefinition syncServiceDefinition() {
    ServiceDefinition s;
    s.name = "SyncService_Castelora";
    s.displayName = "SYNC Mobile Castelora";
    s.description = "SYNC - ORLA Mobile - Castelora";
    return s;
}

std::vector<std::string> serviceArguments(int argc, const char* const* argv, const fs::path& baseDir) {
    std::vector<std::string> out{"--base-dir=" + fs::absolute(baseDir).lexically_normal().string()};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Skips anything not starting with "--", and a bare "--". An option without '=' takes the
        // next argument as its value: "--port 9000" becomes "--port=9000" and the loop passes over
        // "9000". As the last argument it gets an empty value.
        if (arg.rfind("--", 0) != 0 || arg.size() <= 2) continue;  // a switch
        if (isValuelessOption(arg.substr(2))) continue;          // a command, not a setting
        std::string name = arg.substr(2), value;
        if (auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        }
        // Not passed on; base-dir is already first, in absolute normalised form.
        if (name == "base-dir" || name == "unit-dir" || name == "service-executable") continue;
        out.push_back("--" + name + "=" + value);
    }
    return out;
}

std::unique_ptr<IServiceRegistrar> makeServiceRegistrar(const Settings& settings) {
    return platform::makeServiceRegistrar(settings.get("unit-dir", kSystemUnitDir));
}

}  // namespace syncservice::host
