// What a RetornaSelect call costs beyond the database, on a result of 10,000 rows x 10 columns
// (codes, quantities, prices, names, dates, a few NULLs) from the stand-in ERP:
//   db      the statement executed and every row fetched (the query's buffer);
//   encode  the reply made from those rows ({"QSQL":"..."}): binary image (two passes), zlib at
//           the default level, Base64 straight into the reply's text;
//   zlib    zlib alone (default level) over as many bytes as the binary image holds.
// The call's own time is db + encode; the goal is db + encode <= 1.3 x (db + zlib). Memory: the
// peak resident size reached while encoding, above what the process held with the rows fetched
// (the peak is reset through /proc/self/clear_refs), and the peak of the C++ heap in use above the
// same point (counted by this program's operator new; zlib's own state, about 270 KiB, is outside
// it), beside the size of the encoded dataset.
// Usage: bench_dataset [rounds]   (environment as for the tests: scripts/erp-standin env)
#include <malloc.h>
#include <zlib.h>

#include <atomic>
#include <new>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "common/settings.h"
#include "db/db.h"
#include "server/dataset_storage.h"

namespace {
std::atomic<std::size_t> heapLive{0}, heapPeak{0};
}

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const std::size_t now = heapLive += malloc_usable_size(p);
    for (std::size_t peak = heapPeak; now > peak && !heapPeak.compare_exchange_weak(peak, now);) {
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    heapLive -= malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr const char* kSql =
    "SELECT CAST(n AS numeric(10)) ID, CAST(n * 7 AS numeric(12)) CD_PRODUTO, "
    "CAST('PRODUTO DE TESTE NÚMERO ' || n AS varchar2(120)) NO_PRODUTO, "
    "CAST('REF-' || n AS varchar2(40)) CD_PRODUTO_ORIGINAL, CAST(n * 1.25 AS numeric(15,4)) QTD_ESTOQUE, "
    "CAST(n / 3.0 AS numeric(15,2)) VL_VENDA, CAST(n / 11.0 AS double precision) PESO, "
    "CAST(CASE WHEN n % 5 = 0 THEN NULL ELSE 'CORREDOR ' || n % 20 END AS varchar2(60)) ENDERECO, "
    "CAST(TIMESTAMP '2024-01-01 08:00:00' + n * interval '37 minutes' AS timestamp(0)) DT_ALTERACAO, "
    "CAST(n % 9 AS integer) NIVEL "
    "FROM generate_series(1, 10000) AS n";

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// VmRSS or VmHWM of this process, in KiB.
long status(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size() + 1);
    return -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    using namespace syncservice;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    auto env = [](const char* n) {
        const char* v = std::getenv(n);
        return std::string(v ? v : "");
    };
    try {
        Settings s;
        db::Connection conn(db::ConnectionParams::fromSettings(
            s, env("SYNCSERVICE_TEST_DATABASE"), env("SYNCSERVICE_TEST_USER"), env("SYNCSERVICE_TEST_PASSWORD")));
        std::vector<double> tDb, tEnc, tZlib;
        std::size_t imageBytes = 0, encodedBytes = 0;
        long peakAbove = 0;
        std::size_t heapAbove = 0;
        for (int r = 0; r < rounds + 1; ++r) {  // the first round warms up and is not counted
            db::Query q(conn);
            q.setSql(kSql);
            auto t0 = std::chrono::steady_clock::now();
            q.open();
            auto t1 = std::chrono::steady_clock::now();

            std::ofstream("/proc/self/clear_refs") << "5";  // reset the peak resident size
            const long before = status("VmRSS:");
            const std::size_t heapBefore = heapLive;
            heapPeak = heapBefore;
            const server::dataset::QueryRows rows(q);
            auto t2 = std::chrono::steady_clock::now();
            const std::string encoded = server::dataset::datasetListReply("QSQL", rows);
            auto t3 = std::chrono::steady_clock::now();
            peakAbove = std::max(peakAbove, status("VmHWM:") - before);
            heapAbove = std::max(heapAbove, heapPeak - heapBefore);

            const std::string image = server::dataset::storageImage(rows, "QSQL");
            std::vector<unsigned char> out(compressBound(image.size()));
            uLongf outLen = out.size();
            auto t4 = std::chrono::steady_clock::now();
            if (compress2(out.data(), &outLen, reinterpret_cast<const Bytef*>(image.data()), image.size(),
                          Z_DEFAULT_COMPRESSION) != Z_OK)
                throw std::runtime_error("zlib failed");
            auto t5 = std::chrono::steady_clock::now();
            if (r == 0) continue;
            tDb.push_back(ms(t1 - t0));
            tEnc.push_back(ms(t3 - t2));
            tZlib.push_back(ms(t5 - t4));
            imageBytes = image.size();
            encodedBytes = encoded.size();
        }
        const double db = median(tDb), enc = median(tEnc), z = median(tZlib);
        std::printf("rows=10000 columns=10 rounds=%d image=%zu bytes reply=%zu bytes (Base64 + 11)\n", rounds, imageBytes,
                    encodedBytes);
        std::printf("median ms: db %.1f  encode %.1f  zlib-of-image-size %.1f\n", db, enc, z);
        std::printf("call (db + encode) / (db + zlib) = %.2f   (goal <= 1.3)\n", (db + enc) / (db + z));
        std::printf("peak memory while encoding, above the fetched rows: %ld KiB = %.2f x the reply's size\n",
                    peakAbove, peakAbove * 1024.0 / static_cast<double>(encodedBytes));
        std::printf("peak C++ heap while encoding, above the fetched rows: %zu KiB = %.2f x the reply's size\n",
                    heapAbove / 1024, static_cast<double>(heapAbove) / static_cast<double>(encodedBytes));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_dataset: %s\n", e.what());
        return 1;
    }
}
