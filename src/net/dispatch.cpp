/*
 * Runs one remote call as work posted to the session, which hands the lambda the session's module,
 * or null when the module could not be started. The outcome is sorted into Ok, BadParams or
 * Failed. When a module exists, its call is ended and the call's time and failure are counted
 * under the method's catalogue index. The session is released and `done` gets the outcome on every
 * path.
 */
#include "net/dispatch.h"

#include <chrono>

#include "net/metrics.h"
#include "net/sessions.h"

namespace syncservice::net {

void Dispatcher::call(std::shared_ptr<Session> session, const server::MethodEntry& method,
                      std::vector<server::Arg> args, std::function<void(CallOutcome)> done) {
    // The pointer is taken first because the lambda's capture moves the shared pointer out of
    // `session`.
    Session* s = session.get();
    // `method` is captured by reference, so the entry must outlive the queued work.
    s->post([this, session = std::move(session), &method, args = std::move(args),
             done = std::move(done)](server::RemoteModule* module) {
        CallOutcome out;
        const auto started = std::chrono::steady_clock::now();
        // Checked when the work runs, not when it is queued.
        if (stopping) {
            out.kind = CallOutcome::Kind::Failed;
            out.message = "the server is stopping";
        } else if (!module) {
            out.kind = CallOutcome::Kind::Failed;
            out.message = "the session could not be started: " + session->moduleError();
        } else {
            try {
                method.invoke(*module, args, out.outputs);
            } catch (const server::ParamError& e) {
                out.kind = CallOutcome::Kind::BadParams;
                out.message = e.what();
            } catch (const std::exception& e) {
                out.kind = CallOutcome::Kind::Failed;
                out.message = e.what();
            } catch (...) {
                out.kind = CallOutcome::Kind::Failed;
                out.message = "unknown error";
            }
            // A pooled connection goes back before the answer leaves, so that the device's next
            // call can have it.
            module->endCall();
            // Out parameters that a failed invoke filled in part are not sent back.
            if (out.kind != CallOutcome::Kind::Ok) out.outputs.clear();
            metrics_.recordCall(catalogue_.indexOf(method), out.kind != CallOutcome::Kind::Ok,
                                std::chrono::steady_clock::now() - started);
        }
        // This runs on every path, the stopping and start-failure ones included, and always before
        // `done`.
        sessions_.release(*session);
        done(std::move(out));
    });
}

}  // namespace syncservice::net
