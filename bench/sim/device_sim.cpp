// device_sim: simulated field devices talking to a running syncservice over HTTP, the way the
// mobile applications do: each device keeps its own session (Pragma dssession), asks for the row
// count ("T"), pages through the download in windows ("I" with vInicio/vFim), uploads a batch of
// counted inventory items, and starts again. It stops by itself and prints requests per second,
// latency percentiles, errors and the server's memory.
//
// Modes (--mode):
//   cycle     count, pages, then an upload of --upload-records items (when > 0); repeat
//   download  count and pages only (a whole list, as a device fetches it at each sync); repeat.
//             Also reports whole lists per second and, per list, the bytes received and the CPU
//             time of the server (--pid) and of the database (--db-pid)
//   upload    uploads of --upload-records items only; repeat
//   idle      open --sessions sessions with one cheap call each, then report the server's RSS
//             growth per session while they sit idle
//
// The last line of the output is one "RESULT key=value ..." line for scripts.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli.h"
#include "measure.h"
#include "transfer/json_reader.h"
#include "transfer/json_writer.h"
#include "transfer/utInventario.h"
#include "transfer/utInventario_conferido.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace syncservice;

namespace {

// ---- options -----------------------------------------------------------------------------------

struct Options {
    std::string host = "127.0.0.1";
    std::string port = "8211";
    std::string mode = "cycle";
    unsigned devices = 16;
    double duration = 30;                 // seconds (cycle, download)
    unsigned repeat = 3;                  // uploads per device (upload)
    unsigned passes = 0;                  // download: complete passes per device (0: until the duration ends)
    std::string method = "GetJSONListaCliente";
    unsigned page = 100;
    std::int64_t operatorBase = 1;        // device i uses operator base + i % operators
    unsigned operators = 1;
    std::string data;                     // vData as the device sends it
    unsigned uploadRecords = 0;
    std::string inventory;                // NR_INVENTARIO whose items are counted
    unsigned sessions = 1000;             // idle
    double settle = 2;                    // idle: seconds to wait before reading the RSS
    long pid = 0;                         // the server's process id (RSS, CPU)
    long dbPid = 0;                       // the database's main process (CPU of it and its children)
};

}  // namespace

[[noreturn]] void bench::usage(const std::string& why) {
    if (!why.empty()) std::cerr << "device_sim: " << why << "\n";
    std::cerr <<
        "usage: device_sim [options]\n"
        "  --host H --port P           server address (127.0.0.1, 8211)\n"
        "  --mode M                    cycle | download | upload | idle (cycle)\n"
        "  --devices N                 simulated devices, one session each (16)\n"
        "  --duration S                seconds to run, cycle and download modes (30)\n"
        "  --repeat N                  uploads per device, upload mode (3)\n"
        "  --passes N                  download mode: each device stops after N complete passes (0: no limit)\n"
        "  --method NAME               download method (GetJSONListaCliente)\n"
        "  --page N                    rows per page (100)\n"
        "  --operator C --operators K  device i downloads for operator C + i % K (1, 1)\n"
        "  --data TEXT                 vData sent with each download (empty)\n"
        "  --upload-records N          items per SincronizarInventario call (0: no upload)\n"
        "  --inventory NR              inventory whose items are uploaded\n"
        "  --sessions N                sessions to open, idle mode (1000)\n"
        "  --settle S                  idle mode: seconds to wait before reading the RSS (2)\n"
        "  --pid PID                   the server's process id, for RSS and CPU time\n"
        "  --db-pid PID                the database's main process (PostgreSQL's postmaster), for the CPU\n"
        "                              time of it and its server processes\n";
    std::exit(2);
}

namespace {
using bench::number;
using bench::seconds;
using bench::usage;
using bench::ownCpuSeconds;
using bench::percentileMs;
using bench::rssKiB;

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") usage("");
        if (i + 1 >= argc) usage("missing value for " + name);
        const std::string v = argv[++i];
        if (name == "--host") o.host = v;
        else if (name == "--port") o.port = v;
        else if (name == "--mode") o.mode = v;
        else if (name == "--devices") o.devices = number<unsigned>(name, v);
        else if (name == "--duration") o.duration = seconds(name, v);
        else if (name == "--repeat") o.repeat = number<unsigned>(name, v);
        else if (name == "--passes") o.passes = number<unsigned>(name, v);
        else if (name == "--method") o.method = v;
        else if (name == "--page") o.page = number<unsigned>(name, v);
        else if (name == "--operator") o.operatorBase = number<std::int64_t>(name, v);
        else if (name == "--operators") o.operators = number<unsigned>(name, v);
        else if (name == "--data") o.data = v;
        else if (name == "--upload-records") o.uploadRecords = number<unsigned>(name, v);
        else if (name == "--inventory") o.inventory = v;
        else if (name == "--sessions") o.sessions = number<unsigned>(name, v);
        else if (name == "--settle") o.settle = seconds(name, v);
        else if (name == "--pid") o.pid = number<long>(name, v);
        else if (name == "--db-pid") o.dbPid = number<long>(name, v);
        else usage("unknown option " + name);
    }
    if (o.mode != "cycle" && o.mode != "download" && o.mode != "upload" && o.mode != "idle")
        usage("unknown mode " + o.mode);
    if (o.devices == 0 || o.page == 0 || o.operators == 0) usage("devices, page and operators must be positive");
    if ((o.mode == "upload" || (o.mode == "cycle" && o.uploadRecords > 0)) && o.inventory.empty())
        usage("uploads need --inventory");
    if (o.mode == "upload" && o.uploadRecords == 0) usage("upload mode needs --upload-records");
    return o;
}

// ---- the server process ------------------------------------------------------------------------

// Fields of /proc/<pid>/stat: the parent's id, user and system CPU ticks of the process, and of
// its children that ended and were waited for.
struct ProcStat {
    long ppid = 0;
    unsigned long long utime = 0, stime = 0, cutime = 0, cstime = 0;
};
std::optional<ProcStat> procStat(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name (which may hold blanks) start after the last ')'.
    const auto close = all.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    ProcStat st;
    for (int i = 3; rest >> field && i <= 17; ++i) {
        if (i == 4) st.ppid = std::stol(field);
        if (i == 14) st.utime = std::stoull(field);
        if (i == 15) st.stime = std::stoull(field);
        if (i == 16) st.cutime = std::stoull(field);
        if (i == 17) st.cstime = std::stoull(field);
    }
    return st;
}
double ticks(unsigned long long n) { return static_cast<double>(n) / static_cast<double>(sysconf(_SC_CLK_TCK)); }

// User + system CPU seconds of a process; 0 when it cannot be read.
double cpuSeconds(long pid) {
    if (pid <= 0) return 0;
    const auto st = procStat(pid);
    return st ? ticks(st->utime + st->stime) : 0;
}

// CPU seconds of a process and its children: those running now, and those that ended (the
// database's server processes, one per connection, come and go). 0 when it cannot be read.
double treeCpuSeconds(long pid) {
    if (pid <= 0) return 0;
    const auto root = procStat(pid);
    if (!root) return 0;
    unsigned long long total = root->utime + root->stime + root->cutime + root->cstime;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto st = procStat(std::stol(name));
        if (st && st->ppid == pid) total += st->utime + st->stime + st->cutime + st->cstime;
    }
    return ticks(total);
}

// ---- one device's HTTP connection and session --------------------------------------------------

std::string urlSegment(std::string_view value) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

struct Reply {
    unsigned status = 0;
    std::string body;
    std::string error;  // transport failure; status is 0 then
};

class Device {
public:
    Device(const Options& o) : opts_(o), stream_(ioc_) {}

    // GET .../TServerMethods1/<method>/<p1>/.../ with the session kept, or, with a body, a POST of
    // the quoted method name as the connectors send uploads.
    Reply call(const std::string& method, const std::vector<std::string>& params, const std::string* body = nullptr) {
        std::string target = "/datasnap/rest/TServerMethods1/";
        target += body ? "%22" + method + "%22" : method;
        target += '/';
        for (const auto& p : params) target += urlSegment(p) + '/';
        http::request<http::string_body> req{body ? http::verb::post : http::verb::get, target, 11};
        req.set(http::field::host, opts_.host);
        req.set(http::field::accept, "application/JSON");
        req.set(http::field::user_agent, "device_sim");
        req.keep_alive(true);
        if (!session_.empty()) req.set(http::field::pragma, "dssession=" + session_);
        if (body) {
            req.set(http::field::content_type, "text/plain;charset=UTF-8");
            req.body() = *body;
        }
        req.prepare_payload();

        Reply r;
        beast::error_code ec;
        if (!connected_) connect(ec);
        if (!ec) http::write(stream_, req, ec);
        http::response_parser<http::string_body> parser;
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        if (!ec) http::read(stream_, buffer_, parser, ec);
        if (ec) {
            r.error = ec.message();
            disconnect();
            return r;
        }
        auto res = parser.release();
        r.status = res.result_int();
        r.body = std::move(res.body());
        if (auto pragma = res.find(http::field::pragma); pragma != res.end())
            keepSession(std::string_view(pragma->value().data(), pragma->value().size()));
        if (r.status == 403) session_.clear();  // expired: the next call opens a new session
        if (!res.keep_alive()) disconnect();
        return r;
    }

    void disconnect() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
        buffer_.clear();
        connected_ = false;
    }
    const std::string& session() const { return session_; }

private:
    void connect(beast::error_code& ec) {
        tcp::resolver resolver(ioc_);
        auto endpoints = resolver.resolve(opts_.host, opts_.port, ec);
        if (ec) return;
        stream_.connect(endpoints, ec);
        if (ec) return;
        stream_.socket().set_option(tcp::no_delay(true), ec);
        connected_ = !ec;
    }
    void keepSession(std::string_view pragma) {
        // dssession=<id>,dssessionexpires=<ms>
        const auto at = pragma.find("dssession=");
        if (at == std::string_view::npos) return;
        auto id = pragma.substr(at + 10);
        id = id.substr(0, id.find(','));
        session_.assign(id);
    }

    const Options& opts_;
    asio::io_context ioc_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    bool connected_ = false;
    std::string session_;
};

// A gauge of the server's /metrics page; nullopt when the page or the gauge is missing.
std::optional<double> gauge(const Options& o, std::string_view name) {
    asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    beast::error_code ec;
    tcp::resolver resolver(ioc);
    stream.connect(resolver.resolve(o.host, o.port, ec), ec);
    if (ec) return std::nullopt;
    http::request<http::empty_body> req{http::verb::get, "/metrics", 11};
    req.set(http::field::host, o.host);
    http::write(stream, req, ec);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    if (!ec) http::read(stream, buffer, res, ec);
    if (ec || res.result_int() != 200) return std::nullopt;
    const std::string& body = res.body();
    const std::string key = "\n" + std::string(name) + " ";
    const auto at = body.find(key);
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(body.c_str() + at + key.size(), nullptr);
}

// ---- reading replies ---------------------------------------------------------------------------

// The single value of {"result":[<value>]}; empty when the body is not of that shape.
std::string_view resultValue(std::string_view body) {
    constexpr std::string_view head = "{\"result\":[";
    if (body.substr(0, head.size()) != head || body.size() < head.size() + 2 || body.substr(body.size() - 2) != "]}")
        return {};
    return body.substr(head.size(), body.size() - head.size() - 2);
}

std::size_t occurrences(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The row count of a count reply: the first "FQtd_Registro":"<n>".
std::optional<std::int64_t> countOf(std::string_view value) {
    constexpr std::string_view key = "\"FQtd_Registro\":\"";
    const auto at = value.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::int64_t n = 0;
    const char* first = value.data() + at + key.size();
    auto [end, ec] = std::from_chars(first, value.data() + value.size(), n);
    if (ec != std::errc() || *end != '"') return std::nullopt;
    return n;
}

// ---- statistics --------------------------------------------------------------------------------

struct Tally {
    std::vector<std::int64_t> latencyUs;  // successful requests
    std::uint64_t errors = 0;
    std::uint64_t rows = 0;
    std::uint64_t passes = 0;            // complete count + pages passes
    std::uint64_t bytes = 0;             // reply bodies of the successful requests
    std::uint64_t passBytes = 0;         // reply bodies of the complete passes
    std::uint64_t shortPasses = 0;       // passes whose rows differ from the count
    std::uint64_t uploads = 0;
    std::uint64_t uploadRecords = 0;
    std::map<std::string, std::uint64_t> errorTexts;

    void fail(std::string text) {
        ++errors;
        if (text.size() > 160) text.resize(160);
        ++errorTexts[text];
    }
    void merge(const Tally& t) {
        latencyUs.insert(latencyUs.end(), t.latencyUs.begin(), t.latencyUs.end());
        errors += t.errors;
        rows += t.rows;
        passes += t.passes;
        bytes += t.bytes;
        passBytes += t.passBytes;
        shortPasses += t.shortPasses;
        uploads += t.uploads;
        uploadRecords += t.uploadRecords;
        for (const auto& [k, v] : t.errorTexts) errorTexts[k] += v;
    }
};

// One timed request: success is HTTP 200 with a {"result":[...]} body.
std::optional<std::string> timed(Device& d, Tally& t, const std::string& method,
                                 const std::vector<std::string>& params, const std::string* body = nullptr) {
    const auto start = Clock::now();
    Reply r = d.call(method, params, body);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    if (!r.error.empty()) {
        t.fail("transport: " + r.error);
        return std::nullopt;
    }
    if (r.status != 200) {
        t.fail("HTTP " + std::to_string(r.status) + ": " + r.body);
        return std::nullopt;
    }
    const auto value = resultValue(r.body);
    if (value.empty()) {
        t.fail("reply without a result: " + r.body.substr(0, 80));
        return std::nullopt;
    }
    t.latencyUs.push_back(us);
    t.bytes += r.body.size();
    return std::string(value);
}

// ---- the work of one device --------------------------------------------------------------------

// Items of the inventory to count, learnt from the inventory download as a counting device does.
std::vector<transfer::TInventario_conferido> inventoryItems(const Options& o) {
    Device d(o);
    Reply r = d.call("GetJSONListaInventario", {o.data, std::to_string(o.operatorBase), "", "0", "0"});
    if (!r.error.empty() || r.status != 200)
        throw std::runtime_error("inventory download failed: " + (r.error.empty() ? r.body.substr(0, 200) : r.error));
    const auto value = resultValue(r.body);
    auto list = transfer::unmarshal<transfer::TListaInventario>(value);
    std::vector<transfer::TInventario_conferido> items;
    if (list) {
        for (const auto& inv : list->FListaInventario) {
            if (inv.FNr_Inventario != o.inventory) continue;
            for (const auto& item : inv.FItensInventario)
                items.push_back({item.FNreg, "0", item.FCd_Produto, inv.FNr_Inventario});
        }
    }
    if (items.empty()) throw std::runtime_error("inventory " + o.inventory + " is not open or has no items");
    return items;
}

// An upload body: `count` items starting at `first` (wrapping), quantities varying by round.
std::string uploadBody(const std::vector<transfer::TInventario_conferido>& items, std::size_t first,
                       std::size_t count, std::uint64_t round) {
    transfer::TListaInventario_conferido list;
    list.FListaInventario_conferido.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        auto item = items[(first + i) % items.size()];
        const auto q = (first + i + round) % 97;
        item.FQuantidade = std::to_string(q) + (q % 4 == 0 ? ",5" : "");  // device text: comma decimals
        list.FListaInventario_conferido.push_back(std::move(item));
    }
    return transfer::marshal(&list);
}

// One count and every page; stops between two requests at the deadline (an unfinished pass is
// not counted as a pass).
void downloadPass(Device& d, const Options& o, unsigned device, Clock::time_point deadline, Tally& t) {
    const auto op = std::to_string(o.operatorBase + device % o.operators);
    const std::uint64_t bytesBefore = t.bytes;
    auto count = timed(d, t, o.method, {o.data, op, "T", "0", "0"});
    if (!count) return;
    const auto total = countOf(*count);
    if (!total) {
        t.fail("count reply without FQtd_Registro");
        return;
    }
    std::uint64_t rows = 0;
    for (std::int64_t first = 1; first <= *total; first += o.page) {
        if (Clock::now() >= deadline) {
            t.rows += rows;
            return;
        }
        const auto last = first + o.page - 1;
        auto page = timed(d, t, o.method, {o.data, op, "I", std::to_string(first), std::to_string(last)});
        if (!page) return;
        if (*page == "null") break;
        // Each top-level record carries FQtd_Registro; nested records of the download do not.
        rows += occurrences(*page, "\"FQtd_Registro\"");
    }
    t.rows += rows;
    ++t.passes;
    t.passBytes += t.bytes - bytesBefore;
    if (rows != static_cast<std::uint64_t>(*total)) ++t.shortPasses;
}

void upload(Device& d, const Options& o, const std::vector<transfer::TInventario_conferido>& items,
            unsigned device, std::uint64_t round, Tally& t) {
    const std::size_t first = (static_cast<std::size_t>(device) * o.uploadRecords) % items.size();
    const std::string body = uploadBody(items, first, o.uploadRecords, round);
    auto result = timed(d, t, "SincronizarInventario", {}, &body);
    if (!result) return;
    if (*result != "true") {
        // The request was answered, but the upload was rolled back.
        t.latencyUs.pop_back();
        t.fail("upload answered " + *result);
        return;
    }
    ++t.uploads;
    t.uploadRecords += o.uploadRecords;
}

// ---- modes -------------------------------------------------------------------------------------

struct Run {
    Tally tally;
    double seconds = 0;
    double serverCpu = 0;
    double dbCpu = 0;
    double simCpu = 0;
    std::int64_t rssBefore = 0, rssAfter = 0;
    double snapshotBytesBefore = 0, snapshotBytesAfter = 0;
};

Run runDevices(const Options& o) {
    std::vector<transfer::TInventario_conferido> items;
    if (o.mode == "upload" || (o.mode == "cycle" && o.uploadRecords > 0)) {
        items = inventoryItems(o);
        std::cout << "inventory " << o.inventory << ": " << items.size() << " items\n";
    }
    std::vector<Tally> tallies(o.devices);
    std::vector<std::unique_ptr<Device>> devices;
    for (unsigned i = 0; i < o.devices; ++i) devices.push_back(std::make_unique<Device>(o));

    Run run;
    run.rssBefore = rssKiB(o.pid);
    run.snapshotBytesBefore = gauge(o, "syncservice_download_snapshot_bytes").value_or(0);
    const double cpu0 = cpuSeconds(o.pid), db0 = treeCpuSeconds(o.dbPid), own0 = ownCpuSeconds();
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.duration));
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < o.devices; ++i) {
        threads.emplace_back([&, i] {
            Device& d = *devices[i];
            Tally& t = tallies[i];
            if (o.mode == "upload") {
                for (unsigned r = 0; r < o.repeat; ++r) upload(d, o, items, i, r, t);
                return;
            }
            for (std::uint64_t round = 0; Clock::now() < deadline; ++round) {
                if (o.passes > 0 && round >= o.passes) break;
                downloadPass(d, o, i, deadline, t);
                if (o.mode == "cycle" && o.uploadRecords > 0 && Clock::now() < deadline)
                    upload(d, o, items, i, round, t);
            }
        });
    }
    for (auto& th : threads) th.join();
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.serverCpu = cpuSeconds(o.pid) - cpu0;
    run.dbCpu = treeCpuSeconds(o.dbPid) - db0;
    run.simCpu = ownCpuSeconds() - own0;
    run.rssAfter = rssKiB(o.pid);
    run.snapshotBytesAfter = gauge(o, "syncservice_download_snapshot_bytes").value_or(0);
    for (const auto& t : tallies) run.tally.merge(t);
    return run;
}

int reportDevices(const Options& o, Run& run) {
    auto& t = run.tally;
    std::sort(t.latencyUs.begin(), t.latencyUs.end());
    const double requests = static_cast<double>(t.latencyUs.size());
    const double rps = run.seconds > 0 ? requests / run.seconds : 0;
    double meanMs = 0;
    for (auto us : t.latencyUs) meanMs += static_cast<double>(us) / 1000.0;
    if (!t.latencyUs.empty()) meanMs /= requests;
    const double p50 = percentileMs(t.latencyUs, 50), p95 = percentileMs(t.latencyUs, 95),
                 p99 = percentileMs(t.latencyUs, 99);

    std::printf("mode %s, %u devices, %.1f s, method %s, page %u\n", o.mode.c_str(), o.devices, run.seconds,
                o.method.c_str(), o.page);
    std::printf("requests: %.0f ok, %llu errors, %.1f requests/s\n", requests,
                static_cast<unsigned long long>(t.errors), rps);
    std::printf("latency ms: mean %.2f  p50 %.2f  p95 %.2f  p99 %.2f  max %.2f\n", meanMs, p50, p95, p99,
                t.latencyUs.empty() ? 0.0 : static_cast<double>(t.latencyUs.back()) / 1000.0);
    if (t.passes || o.mode != "upload")
        std::printf("downloads: %llu complete passes, %llu rows, %llu passes with rows != count\n",
                    static_cast<unsigned long long>(t.passes), static_cast<unsigned long long>(t.rows),
                    static_cast<unsigned long long>(t.shortPasses));
    // Whole lists (a count and every page): the CPU of the run shared out over the complete
    // passes (exact with --passes, where every pass completes).
    const double passes = static_cast<double>(t.passes);
    const double listsPerS = run.seconds > 0 ? passes / run.seconds : 0;
    const double serverMsPerList = passes > 0 ? 1000 * run.serverCpu / passes : 0;
    const double dbMsPerList = passes > 0 ? 1000 * run.dbCpu / passes : 0;
    const double bytesPerList = passes > 0 ? static_cast<double>(t.passBytes) / passes : 0;
    if (t.passes) {
        std::printf("whole lists: %.2f per s, %.0f bytes each; CPU per list: server %.1f ms", listsPerS,
                    bytesPerList, serverMsPerList);
        if (o.dbPid > 0) std::printf(", database %.1f ms (%.2f x the database's)", dbMsPerList,
                                     dbMsPerList > 0 ? serverMsPerList / dbMsPerList : 0.0);
        std::printf("\n");
    }
    if (t.uploads || o.uploadRecords)
        std::printf("uploads: %llu committed, %llu records\n", static_cast<unsigned long long>(t.uploads),
                    static_cast<unsigned long long>(t.uploadRecords));
    if (o.pid > 0)
        std::printf("server: RSS %lld KiB (%lld KiB before), CPU %.2f s; simulator CPU %.2f s\n",
                    static_cast<long long>(run.rssAfter), static_cast<long long>(run.rssBefore), run.serverCpu,
                    run.simCpu);
    // What the server's download snapshots took during the run (a device's count drops its
    // previous snapshot of the list, so each device holds one at the end).
    const double snapshotBytes = run.snapshotBytesAfter - run.snapshotBytesBefore;
    if (run.snapshotBytesAfter > 0)
        std::printf("server: download snapshots grew by %.0f KiB (%.1f KiB per device)\n", snapshotBytes / 1024,
                    snapshotBytes / 1024 / o.devices);
    for (const auto& [text, n] : t.errorTexts)
        std::printf("  error x%llu: %s\n", static_cast<unsigned long long>(n), text.c_str());
    std::printf("RESULT mode=%s devices=%u seconds=%.3f requests=%.0f errors=%llu rps=%.2f mean_ms=%.3f "
                "p50_ms=%.3f p95_ms=%.3f p99_ms=%.3f rows=%llu passes=%llu short_passes=%llu uploads=%llu "
                "rss_kib=%lld server_cpu_s=%.2f sim_cpu_s=%.2f snapshot_kib=%.1f db_cpu_s=%.2f lists_per_s=%.3f "
                "bytes_per_list=%.0f server_cpu_ms_per_list=%.2f db_cpu_ms_per_list=%.2f\n",
                o.mode.c_str(), o.devices, run.seconds, requests, static_cast<unsigned long long>(t.errors), rps,
                meanMs, p50, p95, p99, static_cast<unsigned long long>(t.rows),
                static_cast<unsigned long long>(t.passes), static_cast<unsigned long long>(t.shortPasses),
                static_cast<unsigned long long>(t.uploads), static_cast<long long>(run.rssAfter), run.serverCpu,
                run.simCpu, snapshotBytes / 1024, run.dbCpu, listsPerS, bytesPerList, serverMsPerList, dbMsPerList);
    return t.errors == 0 && t.shortPasses == 0 ? 0 : 1;
}

// Opens `sessions` sessions, each with one call that creates it, over a few connections that are
// closed afterwards, so that what stays on the server is the sessions alone.
int runIdle(const Options& o) {
    if (o.pid <= 0) usage("idle mode needs --pid");
    // A first session loads everything a session touches once per process (driver, code pages).
    {
        Tally t;
        for (int i = 0; i < 8; ++i) {
            Device d(o);
            timed(d, t, "EchoString", {"warm-up"});
        }
        if (t.errors) {
            std::fprintf(stderr, "device_sim: the warm-up calls failed: %s\n", t.errorTexts.begin()->first.c_str());
            return 1;
        }
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(o.settle));
    const auto before = rssKiB(o.pid);

    const unsigned lanes = std::min(o.devices, o.sessions);
    std::vector<Tally> tallies(lanes);
    std::atomic<unsigned> next{0};
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (unsigned lane = 0; lane < lanes; ++lane) {
        threads.emplace_back([&, lane] {
            while (next.fetch_add(1) < o.sessions) {
                // No Pragma: every call opens a new session, which then stays idle.
                Device fresh(o);
                timed(fresh, tallies[lane], "EchoString", {"idle"});
                if (fresh.session().empty()) tallies[lane].fail("no session id in the reply");
            }
        });
    }
    for (auto& th : threads) th.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Tally t;
    for (const auto& x : tallies) t.merge(x);
    std::this_thread::sleep_for(std::chrono::duration<double>(o.settle));
    const auto after = rssKiB(o.pid);
    const auto opened = t.latencyUs.size();
    const double perSession = opened ? static_cast<double>(after - before) / static_cast<double>(opened) : 0;
    std::sort(t.latencyUs.begin(), t.latencyUs.end());
    std::printf("idle: %zu sessions opened in %.1f s (%llu errors), session start p50 %.2f ms\n", opened, seconds,
                static_cast<unsigned long long>(t.errors), percentileMs(t.latencyUs, 50));
    const auto sessionsAlive = gauge(o, "syncservice_open_sessions");
    const auto dbConnections = gauge(o, "syncservice_open_database_connections");
    if (sessionsAlive && dbConnections)
        std::printf("server reports %.0f open sessions, %.0f database connections held by sessions\n",
                    *sessionsAlive, *dbConnections);
    std::printf("server RSS: %lld KiB before, %lld KiB after: %.1f KiB per idle session\n",
                static_cast<long long>(before), static_cast<long long>(after), perSession);
    for (const auto& [text, n] : t.errorTexts)
        std::printf("  error x%llu: %s\n", static_cast<unsigned long long>(n), text.c_str());
    std::printf("RESULT mode=idle sessions=%zu errors=%llu rss_before_kib=%lld rss_after_kib=%lld "
                "kib_per_session=%.2f server_sessions=%.0f server_db_connections=%.0f\n",
                opened, static_cast<unsigned long long>(t.errors), static_cast<long long>(before),
                static_cast<long long>(after), perSession, sessionsAlive.value_or(-1), dbConnections.value_or(-1));
    return t.errors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parseOptions(argc, argv);
    try {
        if (o.mode == "idle") return runIdle(o);
        Run run = runDevices(o);
        return reportDevices(o, run);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "device_sim: %s\n", e.what());
        return 1;
    }
}
