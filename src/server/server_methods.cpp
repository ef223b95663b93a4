// TServerMethods1: the module's life cycle and its connection.
#include "server/server_methods.h"


#include <system_error>

#include "common/log.h"

namespace syncservice::server {

// Members are initialised in declaration order, and pictures and confinement each build a PathMap
// from the settings. Any db-connections value other than "session" or "pool", or a pool setting
// out of range, makes the constructor throw.
ModuleContext::ModuleContext(Settings s, const SharedConnectionValues& v)
    : settings(std::move(s)),
      values(v),
      pictures(PictureStore::fromSettings(settings, PathMap::fromSettings(settings))),
      confinement(settings.baseDir(), PathMap::fromSettings(settings)),
      downloadLogQuiet(settings.getBool("download-log-quiet", false)),
      snapshots(std::make_shared<SnapshotStore>(SnapshotSettings::fromSettings(settings))) {
    const std::string mode = settings.get("db-connections", "session");
    if (mode == "pool") {
        // Reads an integer setting and throws unless it lies within 1..max; for example pool-size
        // 0 throws. pool-check-idle-ms is not checked this way.
        auto positive = [&](const char* name, std::int64_t fallback, std::int64_t max) {
            const std::int64_t n = settings.getInt(name, fallback);
            if (n < 1 || n > max)
                throw std::invalid_argument(std::string("setting ") + name + " must lie between 1 and " +
                                            std::to_string(max));
            return n;
        };
        db::PoolOptions o;
        o.size = static_cast<std::size_t>(positive("pool-size", 32, 100'000));
        o.wait = std::chrono::milliseconds(positive("pool-wait-ms", 10'000, 3'600'000));
        o.checkIdle = std::chrono::milliseconds(settings.getInt("pool-check-idle-ms", 10'000));
        pool = db::ConnectionPool::create(
            [settings = settings, &v] {
                const ConnectionValues cv = v.snapshot();
                return db::ConnectionParams::fromSettings(settings, cv.vDataBase, cv.vUsuario, cv.vSenha);
            },
            o);
    } else if (mode != "session") {
        throw std::invalid_argument("setting db-connections must be \"session\" or \"pool\", not \"" +
                                    mode.substr(0, 32) + "\"");
    }
    // Clamped to at least one byte; the default is 256 MiB.
    budget = std::make_shared<MemoryBudget>(static_cast<std::size_t>(
        std::max<std::int64_t>(settings.getInt("body-budget-bytes", 256LL << 20), 1)));
    deviceQueries = std::make_shared<DeviceQueries>(
        DeviceQueries::optionsFrom(settings, pool ? pool->options().size : 0), [settings = settings, &v] {
            const ConnectionValues cv = v.snapshot();
            return db::ConnectionParams::fromSettings(settings, cv.vDataBase, cv.vUsuario, cv.vSenha);
        });
}

db::ConnectionParams ModuleContext::connectionParams() const {
    const ConnectionValues v = values.snapshot();
    return db::ConnectionParams::fromSettings(settings, v.vDataBase, v.vUsuario, v.vSenha);
}

TServerMethods1::TServerMethods1(std::shared_ptr<const ModuleContext> context)
    : context_(std::move(context)), downloadSnapshots_(context_->snapshots) {
    P_Gera_Log("ServerMethods - Criando FDPrincipal");
    // Pooled: the calls borrow their connection; the session holds none.
    if (context_->pool) return;
    FDConnection_.emplace(context_->connectionParams());
    try {
        // Close comes before open; a failure is only logged, so the module still exists and
        // FDConnection reopens on demand through ensureOpen.
        FDConnection_->close();
        FDConnection_->open();
        P_Gera_Log("ServerMethods - FDPrincipal conectado");
    } catch (const std::exception& e) {
        P_Gera_Log(std::string("Problema ao se conectar no banco de dados - FDConnection! Erro: ") + e.what());
    }
}

TServerMethods1::~TServerMethods1() {
    // Any borrowed lease is handed back before the session's own connection is closed.
    endCall();
    if (FDConnection_) FDConnection_->close();
}

bool TServerMethods1::databaseConnected() const { return FDConnection_ && FDConnection_->connected(); }

void TServerMethods1::endCall() noexcept {
    // Repeated calls do nothing once no lease is held; resetting the lease returns the connection
    // to the pool.
    if (!lease_) return;
    lease_.reset();
}

db::Connection& TServerMethods1::FDConnection() {
    // Session mode reopens the module's own connection when needed. Pool mode borrows on the first
    // use in a call and keeps the same lease until endCall.
    if (FDConnection_) {
        FDConnection_->ensureOpen();
        return *FDConnection_;
    }
    if (!lease_) {
        lease_ = context_->pool->borrow();
    }
    lease_->ensureOpen();
    return *lease_;
}

void TServerMethods1::P_Gera_Log(const std::string& vErro) { writeLog(LogSource::Server, vErro); }

}  // namespace syncservice::server
