/*
 * Registers the service with systemd by writing files into a unit folder. unitText builds the unit
 * file; install replaces it, links it into multi-user.target.wants as "systemctl enable" would,
 * and adds a description drop-in; uninstall removes these again. After either one, systemctl
 * daemon-reload runs only when the folder is /etc/systemd/system of a running systemd.
 * systemdQuote and escapeSpecifiers stop configured values from being read as specifiers,
 * variables or extra words. ServiceRun does nothing, since systemd manages the foreground process
 * itself.
 */
#include "platform/posix/systemd.h"

#include <cstdio>
#include <iostream>
#include <system_error>

#include "platform/files.h"
#include "platform/process.h"

namespace syncservice::platform {
namespace fs = std::filesystem;

namespace {
constexpr const char* kWantedBy = "multi-user.target";
constexpr const char* kDropInName = "description.conf";

// A value that runs to the end of its line: only specifiers need escaping, line breaks cannot
// be written at all.
std::string escapeSpecifiers(const std::string& s) {
    if (s.find_first_of("\r\n") != std::string::npos)
        throw RegistrationError("a unit file value cannot hold a line break: " + s);
    std::string out;
    for (char c : s) {
        // Example: "50% load" becomes "50%% load", which systemd reads back as the literal text.
        if (c == '%') out += "%%";
        else out += c;
    }
    return out;
}

// A plain account name (what useradd accepts): nothing a unit file could read otherwise.
bool validUserName(const std::string& u) {
    if (u.empty() || u.size() > 32) return false;
    for (std::size_t i = 0; i < u.size(); ++i) {
        const char c = u[i];
        // Example: "_svc-1" passes, while "1svc" and "Svc" fail: digits and '-' are allowed only
        // after the first character, and capitals never.
        const bool ok = (c >= 'a' && c <= 'z') || c == '_' || (i > 0 && ((c >= '0' && c <= '9') || c == '-'));
        if (!ok) return false;
    }
    return true;
}

// Written beside the real file, so that a symbolic link keeps pointing at it.
void replaceWhole(const fs::path& path, std::string_view content) {
    std::error_code ec;
    // canonical resolves links, so the temporary file and the rename land beside the real file;
    // when the path cannot be resolved, as for a file that does not exist yet, it is used as
    // given.
    fs::path target = fs::canonical(path, ec);
    if (ec) target = path;
    // std::nullopt keeps the mode of the file being replaced, or gives 0644 to a new one.
    if (const std::error_code err = replaceFileContent(target, content, std::nullopt))
        throw RegistrationError("cannot write " + path.string() + ": " + err.message());
}

fs::path wantsLink(const fs::path& unitDir, const ServiceDefinition& service) {
    return unitDir / (std::string(kWantedBy) + ".wants") / (service.name + ".service");
}
fs::path dropInDir(const fs::path& unitDir, const ServiceDefinition& service) {
    return unitDir / (service.name + ".service.d");
}
}  // namespace

std::string systemdQuote(const std::string& word) {
    // An empty word has to be written as "" to stay one argument.
    bool quote = word.empty();
    std::string body;
    for (char ch : word) {
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '%': body += "%%"; break;
            case '$': body += "$$"; break;
            // The comma operator both appends the escape and marks the word for quoting.
            case '\\': body += "\\\\", quote = true; break;
            case '"': body += "\\\"", quote = true; break;
            case '\'': case ' ': case '\t': case ';':
                body += ch, quote = true; break;
            default:
                // Example: byte 0x01 becomes \x01 and the word gets quoted; tab and space were
                // already handled above and stay literal inside the quotes.
                if (c < 0x20 || c == 0x7F) {
                    char buf[5];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    body += buf;
                    quote = true;
                } else {
                    body += ch;
                }
        }
    }
    // Example: /opt/my app/run becomes "/opt/my app/run", while 100% on its own becomes 100%% with
    // no quotes.
    return quote ? "\"" + body + "\"" : body;
}

SystemdRegistrar::SystemdRegistrar(fs::path unitDir) : unitDir_(std::move(unitDir)) {}

fs::path SystemdRegistrar::unitPath(const ServiceDefinition& service) const {
    return unitDir_ / (service.name + ".service");
}

std::string SystemdRegistrar::unitText(const ServiceDefinition& service) {
    std::string exec = systemdQuote(service.executable.string());
    for (const auto& a : service.arguments) exec += " " + systemdQuote(a);
    std::string t;
    t += "# " + service.name + ": written by the service's INSTALL switch, removed by UNINSTALL.\n";
    t += "[Unit]\n";
    t += "Description=" + escapeSpecifiers(service.displayName) + "\n";
    t += "Wants=network-online.target\n";
    t += "After=network-online.target\n";
    t += "\n[Service]\n";
    t += "Type=simple\n";
    if (!service.workingDirectory.empty())
        t += "WorkingDirectory=" + escapeSpecifiers(service.workingDirectory.string()) + "\n";
    t += "ExecStart=" + exec + "\n";
    t += "KillSignal=SIGTERM\n";
    // SIGTERM lets the calls in flight finish within the service's own grace; this is longer.
    t += "TimeoutStopSec=" + std::to_string(service.stopTimeoutSeconds) + "\n";
    t += "Restart=on-failure\n";
    t += "RestartSec=5\n";
    // One descriptor per client connection and per session's database connection.
    t += "LimitNOFILE=65536\n";
    if (!service.user.empty()) {
        // A name that fails validUserName stops the whole unit text with RegistrationError, so no
        // file is written.
        if (!validUserName(service.user))
            throw RegistrationError("service-user is not a user name: " + service.user);
        t += "User=" + service.user + "\n";
    }
    t += "NoNewPrivileges=yes\n";
    t += "PrivateTmp=yes\n";
    t += "ProtectSystem=full\n";
    if (!service.writablePaths.empty()) {
        t += "ReadWritePaths=";
        for (std::size_t i = 0; i < service.writablePaths.size(); ++i)
            t += (i ? " " : "") + systemdQuote("-" + service.writablePaths[i].string());
        t += "\n";
    }
    t += "\n[Install]\n";
    t += std::string("WantedBy=") + kWantedBy + "\n";
    return t;
}

void SystemdRegistrar::install(const ServiceDefinition& service) {
    std::error_code ec;
    // Checked first, so a wrong folder fails before any file is written.
    if (!fs::is_directory(unitDir_, ec))
        throw RegistrationError("the unit folder " + unitDir_.string() + " does not exist");
    const fs::path unit = unitPath(service);
    replaceWhole(unit, unitText(service));
    // Automatic start: what "systemctl enable" does for WantedBy=.
    const fs::path link = wantsLink(unitDir_, service);
    fs::create_directories(link.parent_path(), ec);
    if (ec) throw RegistrationError("cannot create " + link.parent_path().string() + ": " + ec.message());
    // The old link is removed first because create_symlink fails when the name exists; an error
    // here is ignored, since create_symlink overwrites ec.
    fs::remove(link, ec);
    fs::create_symlink(unit, link, ec);
    if (ec) throw RegistrationError("cannot create " + link.string() + ": " + ec.message());

    // After install: the description. Like a value under the service's key, it is written only
    // if the place for it can be opened, and a failure is not reported.
    try {
        const fs::path dir = dropInDir(unitDir_, service);
        std::error_code dec;
        fs::create_directories(dir, dec);
        // If the drop-in folder cannot be made, the description is skipped; a failed write is
        // swallowed by the catch below.
        if (!dec)
            replaceWhole(dir / kDropInName,
                                  "[Unit]\nX-Description=" + escapeSpecifiers(service.description) + "\n");
    } catch (const std::exception&) {
    }
    reloadIfSystem();
}

void SystemdRegistrar::uninstall(const ServiceDefinition& service) {
    const fs::path unit = unitPath(service);
    std::error_code ec;
    // symlink_status is used so that a unit file that is itself a link, even a broken one, counts
    // as installed.
    if (!fs::exists(fs::symlink_status(unit, ec)))
        throw RegistrationError("the service " + service.name + " is not installed in " + unitDir_.string());
    fs::remove(wantsLink(unitDir_, service), ec);
    if (ec) throw RegistrationError("cannot remove " + wantsLink(unitDir_, service).string() + ": " + ec.message());
    const fs::path dir = dropInDir(unitDir_, service);
    // A missing drop-in file or folder is not an error here; ec is simply set again by the next
    // call.
    fs::remove(dir / kDropInName, ec);
    fs::remove(dir, ec);  // only when empty: other drop-ins belong to the administrator
    if (!fs::remove(unit, ec) || ec)
        throw RegistrationError("cannot remove " + unit.string() + ": " + ec.message());
    reloadIfSystem();
}

bool isRunningSystemsUnitDir(const fs::path& unitDir) {
    std::error_code ec;
    // /run/systemd/system exists only while systemd is the running init, so anywhere else no
    // reload is attempted.
    if (!fs::is_directory("/run/systemd/system", ec)) return false;
    // equivalent compares the files themselves, so a link to /etc/systemd/system, or another
    // spelling of it, still matches; if either path is missing, ec is set and the answer is false.
    return fs::equivalent(unitDir, "/etc/systemd/system", ec) && !ec;
}

void SystemdRegistrar::reloadIfSystem() const {
    if (!isRunningSystemsUnitDir(unitDir_)) return;
    // Both failures only print a warning, because the unit files are already in place by the time
    // this runs.
    const auto status = runAndWait({"systemctl", "daemon-reload"});
    if (!status) {
        std::cerr << "systemctl daemon-reload could not be started; run it by hand\n";
        return;
    }
    if (*status != 0) std::cerr << "systemctl daemon-reload failed; run it by hand\n";
}

std::unique_ptr<IServiceRegistrar> makeServiceRegistrar(const fs::path& unitDir) {
    return std::make_unique<SystemdRegistrar>(unitDir);
}

std::string registrationText(const ServiceDefinition& service) { return SystemdRegistrar::unitText(service); }

// systemd starts the process as it runs in the foreground and stops it with SIGTERM.
struct ServiceRun::State {};
// The constructor and the other ServiceRun members do nothing on this platform: there is no status
// to report and no failure to give.
ServiceRun::ServiceRun(const std::string&, bool) {}
ServiceRun::~ServiceRun() = default;
std::optional<std::string> ServiceRun::failure() { return std::nullopt; }
void ServiceRun::running() {}
void ServiceRun::setExitCode(int) {}

}  // namespace syncservice::platform
