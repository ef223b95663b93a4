/*
 * Registers and removes the Windows service through the service control manager, and runs the
 * process under it. ScmRegistrar opens the manager, creates or deletes the service and writes its
 * description to the registry; registrationText gives the same registration as sc.exe commands.
 * ServiceRun starts a dispatcher thread whose serviceMain registers controlHandler, then reports
 * start-pending every two seconds until running() or the destructor sets an event, and reports
 * stopped once stoppedEvent is set. failure() blocks until serviceMain has been entered or the
 * dispatcher could not connect; a stop or shutdown control becomes win::requestStop(SIGTERM).
 */
#include "platform/service.h"

#include <csignal>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "win.h"

namespace syncservice::platform {
namespace {

// The command line the control manager starts the service with.
std::wstring binaryPath(const ServiceDefinition& service) {
    // The executable is always quoted so a path with spaces is not split; each argument is quoted
    // only when quotedArgument finds it needs to be.
    std::wstring line = L"\"" + service.executable.wstring() + L"\"";
    for (const auto& a : service.arguments) line += L" " + win::quotedArgument(win::wide(a));
    return line;
}

// Owns one service-manager handle and closes it when it goes out of scope; a null handle is left
// alone. Copying is deleted so a handle is never closed twice.
struct ScHandle {
    SC_HANDLE h;
    explicit ScHandle(SC_HANDLE handle) : h(handle) {}
    ~ScHandle() {
        if (h) ::CloseServiceHandle(h);
    }
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
};

// Reads GetLastError before anything else can overwrite it, then throws a RegistrationError with
// the system's text appended.
[[noreturn]] void fail(const std::string& what) {
    const DWORD error = ::GetLastError();
    throw RegistrationError(what + ": " + win::errorText(error));
}

class ScmRegistrar final : public IServiceRegistrar {
public:
    void install(const ServiceDefinition& service) override {
        // SC_MANAGER_CREATE_SERVICE is the right CreateServiceW checks on the manager handle;
        // connect alone would not be enough.
        const ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
        if (!manager.h) fail("cannot open the service control manager");
        const std::wstring name = win::wide(service.name);
        const std::wstring path = binaryPath(service);
        // Own process, automatic start, normal error severity, no dependencies, LocalSystem.
        const ScHandle created(::CreateServiceW(manager.h, name.c_str(), win::wide(service.displayName).c_str(),
                                                SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                                SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr, nullptr,
                                                nullptr, nullptr));
        // An existing service with the same name makes CreateServiceW fail, and that is reported
        // here with the system's text.
        if (!created.h) fail("cannot register the service " + service.name);
        // After install: the description under the service's key, only if that key opens; a failure
        // is not reported.
        HKEY key = nullptr;
        // The key the manager just created for this service under its name in the Services tree.
        const std::wstring keyName = L"SYSTEM\\CurrentControlSet\\Services\\" + name;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            // The value size is in bytes and counts the terminating null: a 10-character
            // description takes (10 + 1) * 2 = 22 bytes.
            const std::wstring text = win::wide(service.description);
            ::RegSetValueExW(key, L"Description", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
            ::RegCloseKey(key);
        }
    }

    void uninstall(const ServiceDefinition& service) override {
        // Connect rights are enough here; deleting needs only DELETE on the service itself.
        const ScHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
        if (!manager.h) fail("cannot open the service control manager");
        const ScHandle existing(::OpenServiceW(manager.h, win::wide(service.name).c_str(), DELETE));
        if (!existing.h) {
            // A missing service gets its own message; every other open failure goes through fail
            // with the system's text.
            if (::GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST)
                throw RegistrationError("the service " + service.name + " is not installed");
            fail("cannot open the service " + service.name);
        }
        // DeleteService marks the service for deletion; the manager removes it once it has stopped
        // and its handles are closed.
        if (!::DeleteService(existing.h)) fail("cannot remove the service " + service.name);
    }
};

// Writes one error entry under the given source name; if the source cannot be registered the text
// is dropped without error.
void reportToEventLog(const std::wstring& source, const std::string& text) {
    const HANDLE log = ::RegisterEventSourceW(nullptr, source.c_str());
    if (!log) return;
    const std::wstring message = win::wide(text);
    const wchar_t* strings[] = {message.c_str()};
    ::ReportEventW(log, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    ::DeregisterEventSource(log);
}

}  // namespace

std::unique_ptr<IServiceRegistrar> makeServiceRegistrar(const std::filesystem::path&) {
    return std::make_unique<ScmRegistrar>();
}

// Builds the same command line as install, then puts a backslash before each double quote so it
// survives inside binPath= "...": the quoted executable "C:\a b\s.exe" appears as \"C:\a
// b\s.exe\". Lines end with CR LF.
std::string registrationText(const ServiceDefinition& service) {
    const std::string path = win::utf8(binaryPath(service));
    std::string escaped;
    for (char c : path) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    return "sc.exe create " + service.name + " binPath= \"" + escaped + "\" type= own start= auto DisplayName= \"" +
           service.displayName + "\"\r\nsc.exe description " + service.name + " \"" + service.description + "\"\r\n";
}

// --- running under the service control manager --------------------------------------------------

struct ServiceRun::State {
    // Pending until serviceMain is entered (Started) or the dispatcher fails to connect (Failed);
    // the constructor sets Started at once in console mode.
    enum class Outcome { Pending, Started, Failed };
    std::wstring name;
    bool console = false;
    std::mutex mutex;
    std::condition_variable changed;
    Outcome outcome = Outcome::Pending;
    std::string failure;
    // Handle from RegisterServiceCtrlHandlerExW that every report passes to SetServiceStatus.
    SERVICE_STATUS_HANDLE status = nullptr;
    // Keeps rising across all pending reports; settled states send 0 instead of it.
    DWORD checkPoint = 0;
    DWORD current = SERVICE_START_PENDING;
    int exitCode = 0;
    // Manual-reset events: once set they stay set, so any later wait returns at once. running()
    // sets the first, the destructor the second.
    HANDLE runningEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE stoppedEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread dispatcher;

    // Also records the state in current. Stop, shutdown and pause/continue are accepted only while
    // running or paused, so the manager refuses them during start-up and stopping. A non-zero
    // exitCode goes out only with the stopped state: exitCode 3 reports
    // ERROR_SERVICE_SPECIFIC_ERROR with specific code 3.
    void report(DWORD state, DWORD waitHint) {
        SERVICE_STATUS s{};
        s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        s.dwCurrentState = current = state;
        s.dwControlsAccepted =
            state == SERVICE_RUNNING || state == SERVICE_PAUSED
                ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PAUSE_CONTINUE
                : 0;
        if (state == SERVICE_STOPPED && exitCode != 0) {
            s.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
            s.dwServiceSpecificExitCode = static_cast<DWORD>(exitCode);
        }
        // Pending states send an increasing checkpoint (1, 2, 3...) so the manager sees progress;
        // settled states send 0.
        s.dwCheckPoint = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ? ++checkPoint : 0;
        s.dwWaitHint = waitHint;
        ::SetServiceStatus(status, &s);
    }
};

namespace {
// Read by serviceMain, which the dispatcher calls with no context of its own; set by the
// constructor before the dispatcher thread starts.
ServiceRun::State* theService = nullptr;  // one service per process, as the dispatcher's table says

// Runs on the dispatcher's thread with the State passed at registration. Pause and continue only
// change the reported state; stop and shutdown report stop-pending with a 30 s hint and raise the
// process's stop request, and stopped follows only when the ServiceRun is destroyed.
DWORD WINAPI controlHandler(DWORD control, DWORD, void*, void* context) {
    auto* state = static_cast<ServiceRun::State*>(context);
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            // Calls in flight finish first, as after SIGTERM on Linux (stop-grace-ms).
            state->report(SERVICE_STOP_PENDING, 30000);
            win::requestStop(SIGTERM);
            return NO_ERROR;
        case SERVICE_CONTROL_PAUSE:
            // Pausing touches neither the server nor the database: it is only reported.
            state->report(SERVICE_PAUSED, 0);
            return NO_ERROR;
        case SERVICE_CONTROL_CONTINUE:
            state->report(SERVICE_RUNNING, 0);
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            // Nothing changes; the manager takes the last reported status.
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// Wakes failure() as soon as it is entered, before the handler registration is checked.
void WINAPI serviceMain(DWORD, wchar_t**) {
    ServiceRun::State* state = theService;
    state->status = ::RegisterServiceCtrlHandlerExW(state->name.c_str(), controlHandler, state);
    {
        std::lock_guard lock(state->mutex);
        state->outcome = ServiceRun::State::Outcome::Started;
    }
    state->changed.notify_all();
    // Without a status handle there is nothing to report to.
    if (!state->status) return;
    // The start-up (configuration, database) runs on the main thread meanwhile; the manager hears
    // it is still starting every two seconds.
    const HANDLE events[] = {state->runningEvent, state->stoppedEvent};
    // Each pass reports start-pending with a 5 s hint and waits up to 2 s. WAIT_OBJECT_0 means
    // running() was called: report running, then wait for the stop. The stopped event or a failed
    // wait leaves the loop without reporting running.
    for (;;) {
        state->report(SERVICE_START_PENDING, 5000);
        const DWORD r = ::WaitForMultipleObjects(2, events, FALSE, 2000);
        if (r == WAIT_OBJECT_0) {
            state->report(SERVICE_RUNNING, 0);
            break;
        }
        if (r != WAIT_TIMEOUT) break;
    }
    ::WaitForSingleObject(state->stoppedEvent, INFINITE);
    // Returning from serviceMain after this lets StartServiceCtrlDispatcherW return on the
    // dispatcher thread, which the destructor joins.
    state->report(SERVICE_STOPPED, 0);
}
}  // namespace

// In console mode no dispatcher runs and the outcome is Started at once, so failure() never
// blocks. Otherwise theService is set before the thread starts, since serviceMain reads it.
ServiceRun::ServiceRun(const std::string& name, bool console) : state_(std::make_unique<State>()) {
    state_->name = win::wide(name);
    state_->console = console;
    if (console) {
        state_->outcome = State::Outcome::Started;
        return;
    }
    theService = state_.get();
    state_->dispatcher = std::thread([s = state_.get()] {
        // One service entry and the null entry that ends the table; the name buffer lives in the
        // State, which outlives the thread.
        SERVICE_TABLE_ENTRYW table[] = {{s->name.data(), serviceMain}, {nullptr, nullptr}};
        // Returns true only after the service has stopped; it fails when, for one, the process was
        // not started by the service control manager.
        if (::StartServiceCtrlDispatcherW(table)) return;
        const DWORD error = ::GetLastError();
        const std::string text = win::errorText(error) + " (" + std::to_string(error) + ")";
        reportToEventLog(s->name, text);
        {
            std::lock_guard lock(s->mutex);
            // Only a Pending outcome is replaced: once serviceMain has run, a later dispatcher
            // error does not reach failure().
            if (s->outcome == State::Outcome::Pending) {
                s->outcome = State::Outcome::Failed;
                s->failure = text;
            }
        }
        s->changed.notify_all();
    });
}

// Setting stoppedEvent first lets serviceMain report stopped and return, so the dispatcher thread
// ends and the join returns; the events are closed only after the join because serviceMain waits
// on them.
ServiceRun::~ServiceRun() {
    ::SetEvent(state_->stoppedEvent);
    if (state_->dispatcher.joinable()) state_->dispatcher.join();
    ::CloseHandle(state_->runningEvent);
    ::CloseHandle(state_->stoppedEvent);
    // Cleared only when it still points at this run.
    if (theService == state_.get()) theService = nullptr;
}

// Blocks until the outcome leaves Pending, then returns the dispatcher's error text, or nothing
// once serviceMain was reached or in console mode.
std::optional<std::string> ServiceRun::failure() {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->outcome != State::Outcome::Pending; });
    if (state_->outcome == State::Outcome::Failed) return state_->failure;
    return std::nullopt;
}

// Called once the main thread's start-up is done; serviceMain's loop then reports running.
void ServiceRun::running() { ::SetEvent(state_->runningEvent); }

// Only the stopped report reads it, so it takes effect only if set before the ServiceRun is
// destroyed.
void ServiceRun::setExitCode(int code) { state_->exitCode = code; }

}  // namespace syncservice::platform
