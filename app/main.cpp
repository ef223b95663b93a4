// syncservice: the service process. In this order: the service object, the server container with
// its transports stopped, the data module whose creation runs the whole start-up (configuration
// file, port, start-up connection), then the switches INSTALL / UNINSTALL or serving until
// SIGTERM or SIGINT (Windows: the service control manager's stop, or Ctrl-C with CONSOLE).
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "common/log.h"
#include "common/server_control.h"
#include "common/settings.h"
#include "host/config_check.h"
#include "host/dm_dados.h"
#include "host/odbc_startup_database.h"
#include "host/service_registration.h"
#include "host/terminal_prompter.h"
#include "net/server_container.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/service.h"
#include "platform/stop_request.h"
#include "server/path_map.h"

using namespace syncservice;

namespace {

// The service object as the service manager will know it. The configuration file may sit in the
// system folder and the first start enciphers it in place, so that folder stays writable too.
host::ServiceDefinition serviceDefinition(const Settings& settings, std::chrono::milliseconds stopGrace, int argc,
                                          char** argv) {
    auto service = host::syncServiceDefinition();
    std::error_code ec;
    service.executable = settings.get("service-executable");
    if (service.executable.empty()) {
        service.executable = platform::executablePath();
        if (service.executable.empty()) service.executable = executableDir() / "syncservice";
    }
    service.arguments = host::serviceArguments(argc, argv, settings.baseDir());
    // --print-unit writes a unit for another machine (a package): there the base folder is the
    // working folder; INSTALL keeps the folder it was run from.
    service.workingDirectory =
        settings.hasSwitch("PRINT-UNIT") ? std::filesystem::absolute(settings.baseDir()) : std::filesystem::current_path(ec);
    service.user = settings.get("service-user");
    service.writablePaths.push_back(std::filesystem::absolute(settings.baseDir()).lexically_normal());
    service.writablePaths.push_back(settings.get("system-dir", host::defaultSystemDir()));
    const auto pathMap = server::PathMap::fromSettings(settings);
    for (const auto& entry : pathMap.entries()) service.writablePaths.push_back(entry.second);
    service.stopTimeoutSeconds = static_cast<int>(stopGrace.count() / 1000) + 10;
    return service;
}

int registerService(const Settings& settings, std::chrono::milliseconds stopGrace, int argc, char** argv) {
    const bool install = settings.hasSwitch("INSTALL");
    const bool silent = settings.hasSwitch("SILENT");
    host::ServiceDefinition service;
    try {
        service = serviceDefinition(settings, stopGrace, argc, argv);
        auto registrar = host::makeServiceRegistrar(settings);
        if (install)
            registrar->install(service);
        else
            registrar->uninstall(service);
    } catch (const std::exception& e) {
        std::cerr << "syncservice: " << e.what() << "\n";
        return 1;
    }
    if (!silent)
        std::cout << "Service " << service.name << (install ? " installed" : " uninstalled") << " successfully\n";
    return 0;
}

// The administrator's commands that answer at once: no start-up, no database, no log line.
std::optional<int> administratorCommand(const Settings& settings, std::chrono::milliseconds stopGrace, int argc,
                                        char** argv) {
    if (settings.hasSwitch("VERSION")) {
        std::cout << "syncservice " << SYNCSERVICE_VERSION << "\n";
        return 0;
    }
    if (settings.hasSwitch("PRINT-UNIT")) {
        try {
            std::cout << platform::registrationText(serviceDefinition(settings, stopGrace, argc, argv));
            return 0;
        } catch (const std::exception& e) {
            std::cerr << "syncservice: " << e.what() << "\n";
            return 1;
        }
    }
    if (settings.hasSwitch("CHECK-CONFIG")) {
        try {
            (void)server::PathMap::fromSettings(settings);
        } catch (const std::exception& e) {
            std::cout << "path-map: " << e.what() << "\nconfiguration invalid\n";
            return static_cast<int>(host::ConfigCheck::Invalid);
        }
        return static_cast<int>(host::checkConfiguration(settings, std::cout));
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    // SIGTERM: calls in flight may finish within this time; new ones are refused meanwhile.
    std::chrono::milliseconds stopGrace{20'000};
    try {
        settings = Settings::fromCommandLine(argc, argv);
        const auto lineLimit = settings.getInt("log-line-max-bytes", static_cast<std::int64_t>(kDefaultLogLineLimit));
        if (lineLimit < 256 || lineLimit > (64 << 20))
            throw std::invalid_argument("setting log-line-max-bytes must lie between 256 and 67108864");
        setLogLineLimit(static_cast<std::size_t>(lineLimit));
        stopGrace = std::chrono::milliseconds(settings.getInt("stop-grace-ms", stopGrace.count()));
        if (stopGrace.count() < 0 || stopGrace > std::chrono::hours(1))
            throw std::invalid_argument("setting stop-grace-ms must lie between 0 and 3600000");
        const auto retention = settings.getInt("log-retention-months", 0);
        if (retention < 0 || retention > 1200)
            throw std::invalid_argument("setting log-retention-months must lie between 0 and 1200");
        setLogRetentionMonths(static_cast<int>(retention));
    } catch (const std::exception& e) {
        std::cerr << "syncservice: " << e.what() << "\n";
        return 2;
    }
    if (const auto rc = administratorCommand(settings, stopGrace, argc, argv)) return *rc;
    setLogBaseDir(settings.baseDir());
    platform::ignoreBrokenPipe();
    // Both change process-wide state, so they come before the first thread.
    host::prepareOracleClientEnvironment(settings.baseDir());
    platform::StopRequest stop;
    // Serving (no INSTALL or UNINSTALL): on Windows the service control manager runs the process
    // unless CONSOLE asks for the foreground; without the manager it ends here.
    const bool registering = settings.hasSwitch("INSTALL") || settings.hasSwitch("UNINSTALL");
    std::optional<platform::ServiceRun> service;
    if (!registering) {
        service.emplace(host::syncServiceDefinition().name, settings.hasSwitch("CONSOLE"));
        if (const auto failure = service->failure()) {
            std::cerr << "syncservice: the service control manager did not start the service: " << *failure
                      << "\nRun it as a service (/INSTALL, then start it), or in the foreground with /CONSOLE.\n";
            return 1;
        }
    }

    SharedConnectionValues values;  // set by the start-up, copied by every new session
    std::unique_ptr<IServerControl> container;
    std::unique_ptr<host::TDmDados> dmDados;
    try {
        container = net::createServerContainer(settings, values);
        dmDados = std::make_unique<host::TDmDados>(
            settings, *container, values,
            host::TDmDados::Services{host::makeOdbcStartupDatabase(settings),
                                     std::make_unique<host::TerminalPrompter>(
                                         platform::kStandardInput, platform::kStandardError,
                                         [&stop] { return stop.requested(); })});
    } catch (const host::StartupError& e) {
        // The start-up has logged why it gave up; the console or the journal gets the same line,
        // and the exit status tells the kind of failure.
        std::cerr << "syncservice: " << e.what() << "\n";
        container->stop();
        if (service) service->setExitCode(static_cast<int>(e.failure()));
        return static_cast<int>(e.failure());
    } catch (const std::exception& e) {
        host::TDmDados::P_Gera_Log(std::string("Erro ao iniciar o serviço: ") + e.what());
        std::cerr << "syncservice: " << e.what() << "\n";
        if (container) container->stop();
        if (service) service->setExitCode(1);
        return 1;
    }

    int rc = 0;
    if (registering) {
        rc = registerService(settings, stopGrace, argc, argv);
    } else {
        service->running();
        stop.wait();
        container->drain(stopGrace);
    }
    container->stop();
    dmDados.reset();
    return rc;
}
