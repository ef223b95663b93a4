// db_direct: the database's own cost for what the service runs, measured beside the device
// simulator. It runs the service's own statement texts (the named statements of src/methods and
// the download frame's wrapping, rendered through the same dialect) with the same bound values,
// through the same database layer and ODBC driver, and fetches every row into memory - and
// nothing else: no records, text forms, JSON, HTTP, sessions or log lines.
//
//   --figure download     T threads, each its own connection, do what the device simulator's
//                         download mode does for the customer download: the count statement,
//                         then every page of --page rows with the page's addresses and contacts
//   --figure upload       the statements of one SincronizarInventario of --records items, in one
//                         transaction, --repeat times
//   --figure statement    one run of a list's whole statement (the download frame's all-rows
//                         form), every row fetched: --list clientes|produtos for --operator; with
//                         --nested yes (clientes) also the customers' addresses and contacts for
//                         the whole list, each in one statement as a download snapshot fetches them
//   --figure connections  opens --connections connections and reports this process's RSS growth
//                         per connection (the client side of a session's database connection)
//
// The database comes from the environment as for the tests (scripts/erp-standin env):
// SYNCSERVICE_TEST_DATABASE / _USER / _PASSWORD, SYNCSERVICE_ODBC_DRIVER, SYNCSERVICE_ODBC_EXTRA,
// SYNCSERVICE_DB_DIALECT. The last line of the output is one "RESULT key=value ..." line.
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "measure.h"
#include "common/settings.h"
#include "db/db.h"
#include "methods/inventory/sql.h"
#include "methods/sales/sql.h"
#include "server/download_frame.h"
#include "server/sql_text.h"
#include "server/upload_frame.h"

using namespace syncservice;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    std::string figure = "download";
    unsigned threads = 16;
    double duration = 30;
    std::int64_t operatorBase = 1;
    unsigned operators = 1;
    unsigned page = 100;
    std::string inventory;
    unsigned records = 10000;
    unsigned repeat = 3;
    unsigned connections = 1000;
    std::string list = "clientes";
    bool nested = false;
};

}  // namespace

[[noreturn]] void bench::usage(const std::string& why) {
    if (!why.empty()) std::cerr << "db_direct: " << why << "\n";
    std::cerr <<
        "usage: db_direct --figure download|upload|statement|connections [options]\n"
        "  statement:   --list clientes|produtos (clientes) --operator C --nested yes|no (no)\n"
        "  download:    --threads N (16) --duration S (30) --operator C --operators K (1, 1) --page N (100)\n"
        "  upload:      --inventory NR --records N (10000) --repeat N (3)\n"
        "  connections: --connections N (1000)\n";
    std::exit(2);
}

namespace {
using bench::number;
using bench::seconds;
using bench::usage;
using bench::ownCpuSeconds;
using bench::ownRssKiB;
using bench::percentileMs;

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") usage("");
        if (i + 1 >= argc) usage("missing value for " + name);
        const std::string v = argv[++i];
        if (name == "--figure") o.figure = v;
        else if (name == "--threads") o.threads = number<unsigned>(name, v);
        else if (name == "--duration") o.duration = seconds(name, v);
        else if (name == "--operator") o.operatorBase = number<std::int64_t>(name, v);
        else if (name == "--operators") o.operators = number<unsigned>(name, v);
        else if (name == "--page") o.page = number<unsigned>(name, v);
        else if (name == "--inventory") o.inventory = v;
        else if (name == "--records") o.records = number<unsigned>(name, v);
        else if (name == "--repeat") o.repeat = number<unsigned>(name, v);
        else if (name == "--connections") o.connections = number<unsigned>(name, v);
        else if (name == "--list") o.list = v;
        else if (name == "--nested") o.nested = v == "yes";
        else usage("unknown option " + name);
    }
    if (o.figure != "download" && o.figure != "upload" && o.figure != "statement" && o.figure != "connections")
        usage("unknown figure " + o.figure);
    if (o.list != "clientes" && o.list != "produtos") usage("unknown list " + o.list);
    if (o.threads == 0 || o.operators == 0 || o.page == 0) usage("threads, operators and page must be positive");
    if (o.figure == "upload" && o.inventory.empty()) usage("the upload figure needs --inventory");
    return o;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

db::ConnectionParams connectionParams() {
    Settings settings;  // odbc-driver, odbc-extra, db-dialect from SYNCSERVICE_* variables
    return db::ConnectionParams::fromSettings(settings, env("SYNCSERVICE_TEST_DATABASE"),
                                              env("SYNCSERVICE_TEST_USER"), env("SYNCSERVICE_TEST_PASSWORD"));
}

double meanMs(const std::vector<std::int64_t>& us) {
    if (us.empty()) return 0;
    double sum = 0;
    for (auto v : us) sum += static_cast<double>(v);
    return sum / static_cast<double>(us.size()) / 1000.0;
}

// ---- the customer download -----------------------------------------------------------------------

// The statements GetListaCliente runs, rendered once for the connection's dialect.
struct CustomerStatements {
    std::string count, page;

    explicit CustomerStatements(const db::Dialect& d)
        : count(server::detail::framedStatement(d, server::Framing::Paged, server::DownloadMode::Count,
                                                methods::sales::sql::clientes, "CD_CLIENTE")),
          page(server::detail::framedStatement(d, server::Framing::Paged, server::DownloadMode::Page,
                                               methods::sales::sql::clientes, "CD_CLIENTE")) {}
};

// The operator code as GetListaCliente binds it: the text for the join, the same text checked to
// be a number for the final consumer's CD_OPERADOR.
void bindOperator(db::Query& q, const std::string& op) {
    q.bind(db::Value::text(op));
    q.bind(db::Value::text(op));
}

struct DownloadTally {
    std::vector<std::int64_t> latencyUs;  // one entry per statement group a device request causes
    std::uint64_t rows = 0, passes = 0, errors = 0;
};

// One pass: count, then every page with its nested rows, as the simulator's download mode; it
// stops between two statement groups at the deadline.
void customerPass(db::Connection& conn, const CustomerStatements& st, const std::string& op, unsigned pageSize,
                  Clock::time_point deadline, DownloadTally& t) {
    auto start = Clock::now();
    auto lap = [&] {
        const auto now = Clock::now();
        t.latencyUs.push_back(std::chrono::duration_cast<std::chrono::microseconds>(now - start).count());
        start = now;
    };
    std::int64_t total = 0;
    {
        db::Query q(conn);
        q.setSql(st.count);
        bindOperator(q, op);
        q.open();
        total = q.value(0, "QTD").asInteger().value_or(0);
    }
    lap();
    for (std::int64_t first = 1; first <= total; first += pageSize) {
        if (Clock::now() >= deadline) return;
        db::Query q(conn);
        q.setSql(st.page);
        bindOperator(q, op);
        q.bind(db::Value::integer(first));
        q.bind(db::Value::integer(first + pageSize - 1));
        q.open();
        if (q.empty()) break;
        // The page's addresses and contacts, batched exactly as the frame batches them.
        const auto keys = server::detail::rowKeys(q, "CD_CLIENTE");
        std::size_t nested = 0;
        const auto count = [&](const db::Query& n) { nested += n.rowCount(); };
        server::detail::forEachNestedBatch(conn, methods::sales::sql::enderecos_cliente, keys, {}, count);
        server::detail::forEachNestedBatch(conn, methods::sales::sql::contatos_cliente, keys, {}, count);
        t.rows += q.rowCount();
        lap();
    }
    ++t.passes;
}

int figureDownload(const Options& o) {
    std::vector<DownloadTally> tallies(o.threads);
    std::vector<std::unique_ptr<db::Connection>> conns;
    for (unsigned i = 0; i < o.threads; ++i) {
        conns.push_back(std::make_unique<db::Connection>(connectionParams()));
        conns.back()->open();
    }
    const double cpu0 = ownCpuSeconds();
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.duration));
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < o.threads; ++i) {
        threads.emplace_back([&, i] {
            const CustomerStatements st(conns[i]->dialect());
            const std::string op = std::to_string(o.operatorBase + i % o.operators);
            while (Clock::now() < deadline) {
                try {
                    customerPass(*conns[i], st, op, o.page, deadline, tallies[i]);
                } catch (const std::exception& e) {
                    if (++tallies[i].errors <= 3) std::fprintf(stderr, "db_direct: %s\n", e.what());
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ownCpuSeconds() - cpu0;
    DownloadTally all;
    for (auto& t : tallies) {
        all.latencyUs.insert(all.latencyUs.end(), t.latencyUs.begin(), t.latencyUs.end());
        all.rows += t.rows;
        all.passes += t.passes;
        all.errors += t.errors;
    }
    std::sort(all.latencyUs.begin(), all.latencyUs.end());
    const double n = static_cast<double>(all.latencyUs.size());
    std::printf("download direct: %u threads, %.1f s, %.0f statement groups, %.1f per s, %llu rows, %llu passes, "
                "%llu errors\n",
                o.threads, seconds, n, n / seconds, static_cast<unsigned long long>(all.rows),
                static_cast<unsigned long long>(all.passes), static_cast<unsigned long long>(all.errors));
    std::printf("latency ms: mean %.2f  p50 %.2f  p95 %.2f  p99 %.2f\n", meanMs(all.latencyUs),
                percentileMs(all.latencyUs, 50), percentileMs(all.latencyUs, 95), percentileMs(all.latencyUs, 99));
    std::printf("RESULT figure=download threads=%u seconds=%.3f requests=%.0f rps=%.2f mean_ms=%.3f p50_ms=%.3f "
                "p95_ms=%.3f p99_ms=%.3f rows=%llu errors=%llu cpu_s=%.2f\n",
                o.threads, seconds, n, n / seconds, meanMs(all.latencyUs), percentileMs(all.latencyUs, 50),
                percentileMs(all.latencyUs, 95), percentileMs(all.latencyUs, 99),
                static_cast<unsigned long long>(all.rows), static_cast<unsigned long long>(all.errors), cpu);
    return all.errors == 0 ? 0 : 1;
}

// ---- one run of a list's statement -------------------------------------------------------------------

int figureStatement(const Options& o) {
    db::Connection conn(connectionParams());
    conn.open();
    const bool clientes = o.list == "clientes";
    db::Query q(conn);
    q.setSql(server::detail::framedStatement(conn.dialect(), server::Framing::Paged, server::DownloadMode::All,
                                             clientes ? methods::sales::sql::clientes
                                                      : methods::sales::sql::catalogo_produtos,
                                             clientes ? "CD_CLIENTE" : "CD_PRODUTO"));
    const std::string op = std::to_string(o.operatorBase);
    if (clientes) bindOperator(q, op);
    else q.bind(db::Value::text(op));
    const auto start = Clock::now();
    q.open();
    std::size_t nestedRows = 0;
    if (o.nested && clientes) {
        // Every customer's addresses, then contacts, each statement binding as many keys as the
        // dialect's IN lists take.
        const auto keys = server::detail::pageKeys(q, "CD_CLIENTE");
        const std::size_t batch = conn.dialect().maxListKeys();
        for (auto statement : {methods::sales::sql::enderecos_cliente, methods::sales::sql::contatos_cliente}) {
            for (std::size_t first = 0; first < keys.distinct.size(); first += batch) {
                const std::size_t n = std::min(batch, keys.distinct.size() - first);
                db::Query nq(conn);
                nq.setSql(server::renderSql(statement, conn.dialect(), n));
                for (std::size_t k = first; k < first + n; ++k) nq.bind(keys.distinct[k]);
                nq.open();
                nestedRows += nq.rowCount();
            }
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("statement %s%s, operator %s: %zu rows (%zu nested) in %.1f ms\n", o.list.c_str(),
                o.nested && clientes ? " and its nested lists" : "", op.c_str(), q.rowCount(), nestedRows, ms);
    std::printf("RESULT figure=statement list=%s rows=%zu nested_rows=%zu ms=%.3f\n", o.list.c_str(), q.rowCount(),
                nestedRows, ms);
    return 0;
}

// ---- the inventory upload ------------------------------------------------------------------------

int figureUpload(const Options& o) {
    db::Connection conn(connectionParams());
    conn.open();
    // The inventory's items in the order the inventory download lists them (the simulator uploads
    // them in that order). Set-up only, not timed.
    std::vector<std::string> products;
    {
        db::Query q(conn);
        q.setSql("SELECT I.CD_PRODUTO FROM ITENS_INVENTARIO_ESTOQUE I INNER JOIN PRODUTO P ON I.CD_PRODUTO = P.CD_PRODUTO "
                 "WHERE I.NR_INVENTARIO = ? ORDER BY P.NO_PRODUTO");
        q.bind(db::Value::text(o.inventory));
        q.open();
        for (std::size_t r = 0; r < q.rowCount(); ++r) products.push_back(q.value(r, 0).asText());
    }
    if (products.empty()) {
        std::fprintf(stderr, "db_direct: inventory %s has no items\n", o.inventory.c_str());
        return 1;
    }
    const std::string statement = server::renderSql(methods::inventory::sql::conferencia_item, conn.dialect());

    std::vector<std::int64_t> us;
    double cpu = 0;
    for (unsigned round = 0; round < o.repeat; ++round) {
        // The quantities as the simulator types them, turned into values the way the frame does.
        std::vector<db::Value> quantities;
        quantities.reserve(o.records);
        for (std::size_t i = 0; i < o.records; ++i) {
            const auto q = (i + round) % 97;
            quantities.push_back(server::deviceNumber(std::to_string(q) + (q % 4 == 0 ? ",5" : "")));
        }
        std::int64_t touched = 0;
        const double cpu0 = ownCpuSeconds();
        const auto start = Clock::now();
        conn.startTransaction();
        db::Query QGeral(conn);
        for (std::size_t i = 0; i < o.records; ++i) {
            QGeral.close();
            QGeral.setSql(statement);
            QGeral.clearParams();
            QGeral.bind(quantities[i]);
            QGeral.bind(quantities[i]);
            QGeral.bind(db::Value::text(products[i % products.size()]));
            QGeral.bind(db::Value::text(o.inventory));
            touched += QGeral.execute();
        }
        conn.commit();
        us.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
        cpu += ownCpuSeconds() - cpu0;
        std::printf("upload direct %u: %zu statements in one transaction, %lld rows, %.1f ms\n", round + 1,
                    static_cast<std::size_t>(o.records), static_cast<long long>(touched),
                    static_cast<double>(us.back()) / 1000.0);
        if (touched != static_cast<std::int64_t>(o.records)) {
            std::fprintf(stderr, "db_direct: %lld rows updated, expected %u\n", static_cast<long long>(touched), o.records);
            return 1;
        }
    }
    std::vector<std::int64_t> sorted = us;
    std::sort(sorted.begin(), sorted.end());
    std::printf("RESULT figure=upload records=%u repeat=%u mean_ms=%.3f p50_ms=%.3f min_ms=%.3f cpu_s=%.3f\n",
                o.records, o.repeat, meanMs(us), percentileMs(sorted, 50), static_cast<double>(sorted.front()) / 1000.0,
                cpu / o.repeat);
    return 0;
}

// ---- connections -------------------------------------------------------------------------------

int figureConnections(const Options& o) {
    std::vector<std::unique_ptr<db::Connection>> conns;
    // The first connection loads the driver and what it keeps once per process.
    conns.push_back(std::make_unique<db::Connection>(connectionParams()));
    conns.back()->open();
    const auto before = ownRssKiB();
    for (unsigned i = 0; i < o.connections; ++i) {
        conns.push_back(std::make_unique<db::Connection>(connectionParams()));
        conns.back()->open();
    }
    const auto after = ownRssKiB();
    const double per = o.connections ? static_cast<double>(after - before) / o.connections : 0;
    std::printf("connections: %u opened, RSS %lld KiB -> %lld KiB: %.1f KiB per connection\n", o.connections,
                static_cast<long long>(before), static_cast<long long>(after), per);
    std::printf("RESULT figure=connections connections=%u kib_per_connection=%.2f\n", o.connections, per);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    try {
        if (o.figure == "download") return figureDownload(o);
        if (o.figure == "upload") return figureUpload(o);
        if (o.figure == "statement") return figureStatement(o);
        return figureConnections(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "db_direct: %s\n", e.what());
        return 1;
    }
}
