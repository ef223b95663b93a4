// RetornaSelect: a stored statement chosen by key, completed with the caller's values (bound),
// with the caller's extra text appended, run as one read-only query and answered as the dataset
// list {"QSQL": <dataset>} in the binary dataset storage format.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "methods/dataset/retorna_select.h"
#include "methods/dataset/sql.h"
#include "platform/memory.h"
#include "common/memory_budget.h"
#include "server/dataset_storage.h"
#include "server/device_queries.h"
#include "server/read_only_sql.h"
#include "server/sql_text.h"
#include "server/call.h"

namespace syncservice::methods::dataset {

namespace {

using namespace server;

// A key's statement without the caller's extra text.
Statement fixed(std::string_view sql) { return Statement{std::string(sql), {}}; }

const std::map<std::string, KeyBuilder, std::less<>>& keys() {
    static const std::map<std::string, KeyBuilder, std::less<>> table = [] {
        std::map<std::string, KeyBuilder, std::less<>> t = {
            {"AGENDA_RESIDUO", [](server::Call&, const Args&) { return fixed(sql::agenda_residuo); }},
            {"AGENDA_RECICLADO", [](server::Call&, const Args&) { return fixed(sql::agenda_reciclado); }},
            {"INVENTARIO", [](server::Call&, const Args&) { return fixed(sql::inventario); }},
            {"ITENS_INVENTARIO", [](server::Call&, const Args&) { return fixed(sql::itens_inventario); }},
            {"PARAMETRO_VL_COUVERT", [](server::Call&, const Args&) { return fixed(sql::parametro_vl_couvert); }},
            // The device's own search over the sales' free fields: its text is the statement.
            {"PESQUISA_CAMPO_DINAMICO_VENDA",
             [](server::Call&, const Args& a) { return Statement{a.vOutrasInformacoes, {}, true}; }},
        };
        for (auto& [key, builder] : moreKeys()) t.emplace(key, builder);
        return t;
    }();
    return table;
}

std::string withoutNull(const std::string& v) { return v == "NULL" ? std::string() : v; }

}  // namespace

Statement buildStatement(Call& call, const std::string& vTipo, const Args& args) {
    const auto& table = keys();
    auto it = table.find(vTipo);
    Statement st = it == table.end() ? Statement{} : it->second(call, args);
    if (!st.deviceText && !st.sql.empty()) st.sql = server::renderSql(st.sql, call.connection().dialect());
    if (!args.vWhere.empty()) st.sql += (st.sql.empty() ? "" : " ") + args.vWhere;
    return st;
}

bool isKey(std::string_view vTipo) { return keys().count(vTipo) > 0; }

}  // namespace syncservice::methods::dataset

namespace syncservice::methods::dataset {

JsonValue RetornaSelect(Call& call, const std::string& vTipo, const std::string& vWhere, const std::string& vOperador,
                                         const std::string& vOutrasInformacoes, const std::string& vOutrasInformacoes2,
                                         const std::string& vOutrasInformacoes3) {
    Args args{withoutNull(vWhere), withoutNull(vOperador), withoutNull(vOutrasInformacoes),
              withoutNull(vOutrasInformacoes2), withoutNull(vOutrasInformacoes3)};
    const Statement st = buildStatement(call, vTipo, args);
    if (st.sql.empty()) {
        call.log("RetornaSelect - " + vTipo);
        throw std::runtime_error("RetornaSelect: no statement for the key \"" + vTipo + "\" and no text in vWhere");
    }
    // What the caller wrote (vWhere, a search of its own) may only ever read.
    const db::DialectKind dialect = call.connection().dialect().kind();
    if (const std::string problem = readOnlyQueryProblem(st.sql, dialect); !problem.empty())
        throw ParamError("RetornaSelect: refused (" + problem + ")");
    call.log("RetornaSelect - " + vTipo);

    // Text from the device runs within the device queries' limits, on their own account when
    // one is set; the keys' own statements run on the session's connection.
    DeviceQueries& device = *call.context().deviceQueries;
    const bool fromDevice = st.deviceText || !args.vWhere.empty();
    std::optional<DeviceQueries::Permit> permit;
    db::ConnectionPool::Lease deviceConnection;
    if (fromDevice) {
        // No pooled connection is held while waiting for a place.
        call.module().endCall();
        permit.emplace(device.enter());
        if (device.pool()) deviceConnection = device.pool()->borrow();
    }
    db::Connection& conn = deviceConnection ? *deviceConnection : call.connection();

    MemoryShare share;
    db::ReadOnlyLimits limits;
    limits.timeoutSeconds = device.options().timeoutSeconds;
    limits.maxBytes = device.options().maxBytes;
    limits.hold = [&](std::size_t bytes) { return share.hold(*call.context().budget, bytes); };
    std::string reply;
    {
        const db::Query QSQL = db::runReadOnlyQuery(conn, st.sql, st.params, limits);
        reply = server::dataset::datasetListReply("QSQL", server::dataset::QueryRows(QSQL));
    }
    // A large answer's rows are gone: their pages go back to the system, not to the allocator.
    if (share.held() >= (8u << 20)) platform::returnFreeMemory();
    return JsonValue{std::move(reply)};
}

}  // namespace syncservice::methods::dataset
