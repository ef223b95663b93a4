// Connects to the stand-in ERP, fetches every row of one statement and turns every value into
// its text form, as a download does before it writes JSON. Prints what it read so that a run
// can be checked. The statement comes from argv[1] (default: the benchmark table of run.sh).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "common/settings.h"
#include "db/db.h"

int main(int argc, char** argv) {
    using namespace syncservice;
    auto env = [](const char* n) {
        const char* v = std::getenv(n);
        return std::string(v ? v : "");
    };
    std::string sql = argc > 1 ? argv[1] : "SELECT * FROM BENCH_LINHAS ORDER BY ID";
    try {
        Settings s;
        db::Connection conn(db::ConnectionParams::fromSettings(
            s, env("SYNCSERVICE_TEST_DATABASE"), env("SYNCSERVICE_TEST_USER"), env("SYNCSERVICE_TEST_PASSWORD")));
        db::Query q(conn);
        q.setSql(sql);
        q.open();
        std::size_t chars = 0;
        for (std::size_t r = 0; r < q.rowCount(); ++r)
            for (std::size_t c = 0; c < q.columnCount(); ++c) chars += q.value(r, c).asText().size();
        std::printf("rows=%zu columns=%zu text-bytes=%zu\n", q.rowCount(), q.columnCount(), chars);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_db_fetch: %s\n", e.what());
        return 1;
    }
}
