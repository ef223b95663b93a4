#pragma once
// TServerMethods1: the per-session server methods module. One instance serves one client session
// and owns that session's database connection and the components kept between calls. The remote
// methods themselves are functions of the domains (src/methods/<domain>/methods.cpp) that receive
// a Call (call.h) made from this module.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/server_control.h"
#include "common/settings.h"
#include "db/db.h"
#include "db/pool.h"
#include "server/catalogue.h"
#include "server/confine.h"
#include "server/device_queries.h"
#include "server/download_snapshot.h"
#include "server/path_map.h"
#include "server/pictures.h"
#include "server/remote.h"

namespace syncservice::server {

// What every module of the process shares: settings, the data module's connection values and the
// gate for files (ERP folder names to local folders, device codes to names). `values` is the data module's own object: start-up
// sets it after the container exists, sessions copy it when they start, so it must outlive every
// module.
struct ModuleContext {
    Settings settings;
    const SharedConnectionValues& values;
    // The picture folders under Imagem_Mobile and the cache of compressed pictures.
    std::shared_ptr<PictureStore> pictures;
    Confinement confinement;  // every path made from outside text goes through it
    // Setting "download-log-quiet": downloads log their count and closing lines, not every row.
    bool downloadLogQuiet = false;
    // Setting "db-connections": "session" (null: every session opens its own connection) or
    // "pool" (the calls of every session borrow from this pool; "pool-size", "pool-wait-ms",
    // "pool-check-idle-ms").
    std::shared_ptr<db::ConnectionPool> pool;
    // Snapshots of paged downloads, every session's (download_snapshot.h).
    std::shared_ptr<SnapshotStore> snapshots;
    // The process's memory budget for bodies and answers (the server container shares its own).
    std::shared_ptr<MemoryBudget> budget;
    // Limits and the optional separate account of SQL text from devices (device_queries.h).
    std::shared_ptr<DeviceQueries> deviceQueries;

    ModuleContext(Settings s, const SharedConnectionValues& v);
    std::filesystem::path baseDir() const { return settings.baseDir(); }
    // The database connection of a new session, from the connection values as they are now.
    db::ConnectionParams connectionParams() const;
};

// The in-memory dataset Checa_Parametro appends to when the caller passes one.
struct TParametroTela {
    struct Row {
        std::string PARAMETRO, CHAVE, DS_PARAMETRO, VALOR;
    };
    std::vector<Row> rows;
};

// Rows of the in-memory dataset CDSPedidos, kept between calls of one session: the documents the
// session last listed in its order history.
struct TPedidoListado {
    std::string TIPO;  // up to 15 characters
    std::int64_t CODIGO = 0;
    std::int64_t SEQUENCIA = 0;
    std::int64_t CD_CLIENTE = 0;
};

class TServerMethods1 : public RemoteModule {
public:
    // Module creation: logs, connects with the data module's values; a failed connection is
    // logged and the module is created all the same (queries connect on demand later).
    explicit TServerMethods1(std::shared_ptr<const ModuleContext> context);
    ~TServerMethods1() override;
    TServerMethods1(const TServerMethods1&) = delete;
    TServerMethods1& operator=(const TServerMethods1&) = delete;

    bool databaseConnected() const override;
    void endCall() noexcept override;

    // The session's connection, opened (again) on demand. With a pool, the connection borrowed
    // for the call in progress: the first use in a call borrows it, the end of the call gives it
    // back, so nothing of the database session may be relied on from one call to the next.
    db::Connection& FDConnection();
    const ModuleContext& context() const { return *context_; }
    // The session's snapshots of paged downloads.
    SessionSnapshots& downloadSnapshots() { return downloadSnapshots_; }

    // The order history's documents listed last in this session (CDSPedidos).
    std::vector<TPedidoListado>& listedOrders() { return CDSPedidos; }

    // The module's log routine: one line of the service's log.
    void P_Gera_Log(const std::string& vErro);

    // ---- components kept between calls ---------------------------------------------------------
private:
    std::shared_ptr<const ModuleContext> context_;
    SessionSnapshots downloadSnapshots_;
    std::optional<db::Connection> FDConnection_;  // session mode only
    db::ConnectionPool::Lease lease_;             // pool mode: the call's connection

    std::vector<TPedidoListado> CDSPedidos;  // the order history's listed documents
};

// Base64 text (standard alphabet, '=' padding, line breaks allowed) to bytes. Throws
// std::invalid_argument for text that is not Base64.
Stream DecodeFile(std::string_view base64);

// Re-encodes a picture: a path containing ".PNG" (any case, anywhere) is checked to be a PNG and
// copied unchanged; anything else is decoded as JPEG and written at quality |vProporcao|.
// Local paths. Throws std::runtime_error when the source is missing or not a picture of its kind.
void ComprimirImagem(int vProporcao, const std::string& vCaminhoOrigem, const std::string& vCaminhoDestino);

// ---- codecs of the module's own parameter kinds ------------------------------------------------

// The session's connection: supplied by the module itself, never by the client.
template <>
struct ParamCodec<db::Connection&> {
    static constexpr ParamRole role = ParamRole::Context;
    static constexpr const char* type = "connection";
    using Holder = std::reference_wrapper<db::Connection>;
    template <class M>
    static Holder make(M& m) { return std::ref(m.connection()); }
    static db::Connection& pass(Holder h) { return h.get(); }
};

// A dataset parameter: rows appended by the method stay on the server, as they would for an input
// dataset; a client passes null (no dataset) or anything else (a scratch dataset).
template <>
struct ParamCodec<TParametroTela*> {
    static constexpr ParamRole role = ParamRole::In;
    static constexpr const char* type = "dataset";
    using Holder = std::optional<TParametroTela>;
    template <class M>
    static Holder make(M&, const Arg& a, std::string_view) {
        if (a.kind == Arg::Kind::Null) return std::nullopt;
        return TParametroTela{};
    }
    static TParametroTela* pass(Holder& h) { return h ? &*h : nullptr; }
};

}  // namespace syncservice::server
