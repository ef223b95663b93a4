// syncservice: the service process. In this order: the service object, the server container with
// its transports stopped, the data module whose creation runs the whole start-up (configuration
// file, port, start-up connection), then the switches INSTALL / UNINSTALL or serving until
// SIGTERM or SIGINT.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

#include "common/log.h"
#include "common/server_control.h"
#include "common/settings.h"
#include "host/dm_dados.h"
#include "host/odbc_startup_database.h"
#include "host/service_registration.h"
#include "host/stop_signal.h"
#include "host/terminal_prompter.h"
#include "net/server_container.h"

using namespace syncservice;

namespace {

int registerService(const Settings& settings, int argc, char** argv) {
    const bool install = settings.hasSwitch("INSTALL");
    const bool silent = settings.hasSwitch("SILENT");
    auto service = host::syncServiceDefinition();
    std::error_code ec;
    service.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) service.executable = executableDir() / "syncservice";
    service.arguments = host::serviceArguments(argc, argv, settings.baseDir());
    service.workingDirectory = std::filesystem::current_path(ec);
    try {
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

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    try {
        settings = Settings::fromCommandLine(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "syncservice: " << e.what() << "\n";
        return 2;
    }
    setLogBaseDir(settings.baseDir());
    std::signal(SIGPIPE, SIG_IGN);
    // Both change process-wide state, so they come before the first thread.
    host::prepareOracleClientEnvironment(settings.baseDir());
    host::StopSignal stop;

    SharedConnectionValues values;  // set by the start-up, copied by every new session
    std::unique_ptr<IServerControl> container;
    std::unique_ptr<host::TDmDados> dmDados;
    try {
        container = net::createServerContainer(settings, values);
        dmDados = std::make_unique<host::TDmDados>(
            settings, *container, values,
            host::TDmDados::Services{host::makeOdbcStartupDatabase(settings),
                                     std::make_unique<host::TerminalPrompter>(
                                         STDIN_FILENO, STDERR_FILENO, [&stop] { return stop.requested(); })});
    } catch (const host::StartupError& e) {
        // The start-up has logged why it gave up; the console or the journal gets the same line.
        std::cerr << "syncservice: " << e.what() << "\n";
        container->stop();
        return 1;
    } catch (const std::exception& e) {
        host::TDmDados::P_Gera_Log(std::string("Erro ao iniciar o serviço: ") + e.what());
        std::cerr << "syncservice: " << e.what() << "\n";
        if (container) container->stop();
        return 1;
    }

    int rc = 0;
    if (settings.hasSwitch("INSTALL") || settings.hasSwitch("UNINSTALL")) {
        rc = registerService(settings, argc, argv);
    } else {
        stop.wait();
    }
    container->stop();
    dmDados.reset();
    return rc;
}
