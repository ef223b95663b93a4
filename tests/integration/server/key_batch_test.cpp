// forEachKeyBatch against the stand-in ERP: the two ways a statement names keys of several columns
// (whole, as {KEYS:n} / {KEY_ROWS:n}; or one {KEYS} list per column), batches of kKeyBatch keys,
// the values bound ahead of and behind the keys, and statements whose keys fit neither way.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/settings.h"
#include "db/db.h"
#include "server/call.h"
#include "server/upload_frame.h"
#include "test_support.h"

namespace syncservice::server {
namespace {

using db::Value;
using Pair = std::pair<long long, long long>;

class KeyBatch : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::standInAvailable()) << testsupport::kStandInMissing;
        const auto v = testsupport::standInValues();
        conn_ = std::make_unique<db::Connection>(
            db::ConnectionParams::fromSettings(Settings{}, v.vDataBase, v.vUsuario, v.vSenha));
        conn_->open();
    }

    // Runs `statement` for keys of two columns with 0 bound ahead of them and 100000 behind: the
    // (A, B) rows of every batch, and the number of batches.
    std::pair<std::multiset<Pair>, int> run(std::string_view statement, const std::vector<Value>& keys) {
        std::multiset<Pair> rows;
        int batches = 0;
        const Value before = Value::integer(0), after = Value::integer(100000);
        forEachKeyBatch(*conn_, statement, keys, 2, std::span(&before, 1), std::span(&after, 1), [&](db::Query& q) {
            q.open();
            ++batches;
            for (std::size_t r = 0; r < q.rowCount(); ++r)
                rows.emplace(*q.value(r, "A").asInteger(), *q.value(r, "B").asInteger());
        });
        return {rows, batches};
    }

    std::unique_ptr<db::Connection> conn_;
};

TEST_F(KeyBatch, KeysOfTwoColumnsWholeOrOneListPerColumn) {
    // The keys (n, 10 n), n = 1..1201: three batches. The rows: (g, 10 g) for g = 1..2000, and
    // (1, 20), whose columns are those of two keys of the first batch but no key of its own.
    std::vector<Value> keys;
    for (long long n = 1; n <= 1201; ++n) keys.insert(keys.end(), {Value::integer(n), Value::integer(10 * n)});
    constexpr const char* kRows =
        "(SELECT G A, G * 10 B FROM generate_series(1, 2000) G UNION ALL SELECT 1, 20 FROM DUAL) R";
    struct Case {
        std::string statement;
        std::size_t copies;  // of each key's row
        bool crossed;        // whether (1, 20) comes back
    };
    const Case cases[] = {
        {std::string("SELECT A, B FROM ") + kRows + " WHERE A > ? AND (A, B) IN ({KEYS:2}) AND A < ?", 1, false},
        {std::string("SELECT A, B FROM ") + kRows + " WHERE A > ? AND A IN ({KEYS}) AND B IN ({KEYS}) AND A < ?", 1,
         true},
        // The keys named twice, both times whole.
        {"SELECT A, B FROM (SELECT CAST(? AS NUMERIC) Z FROM DUAL) P, (SELECT CAST(K1 AS NUMERIC) A, "
         "CAST(K2 AS NUMERIC) B FROM ({KEY_ROWS:2}) X UNION ALL SELECT CAST(K1 AS NUMERIC), CAST(K2 AS NUMERIC) "
         "FROM ({KEY_ROWS:2}) Y) Q WHERE A > P.Z AND A < ?",
         2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const auto [rows, batches] = run(c.statement, keys);
        EXPECT_EQ(batches, 3);
        EXPECT_EQ(rows.size(), 1201 * c.copies + (c.crossed ? 1 : 0));
        for (const Pair& key : {Pair{1, 10}, Pair{500, 5000}, Pair{501, 5010}, Pair{1201, 12010}})
            EXPECT_EQ(rows.count(key), c.copies) << key.first;
        EXPECT_EQ(rows.count({1, 20}), c.crossed ? 1u : 0u);
    }
}

TEST_F(KeyBatch, StatementsWhoseKeysDoNotFitAreRefused) {
    const std::vector<Value> keys = {Value::integer(1), Value::integer(10)};
    for (const char* statement : {
             "SELECT 1 A, 1 B FROM DUAL WHERE ? < ? AND (1, 1, 1) IN ({KEYS:3})",
             "SELECT 1 A, 1 B FROM DUAL WHERE ? < ? AND 1 IN ({KEYS}) AND 1 IN ({KEYS}) AND 1 IN ({KEYS})",
             "SELECT 1 A, 1 B FROM DUAL WHERE ? < ?",
         }) {
        SCOPED_TRACE(statement);
        EXPECT_THROW(run(statement, keys), std::logic_error);
    }
    EXPECT_THROW(run("SELECT 1 A, 1 B FROM DUAL WHERE ? < ? AND (1, 1) IN ({KEYS:2})", {Value::integer(1)}),
                 std::logic_error);
}

// A database error from a named statement carries the statement's name beside the driver's own
// message, which stays as the driver gave it.
TEST_F(KeyBatch, AFailingNamedStatementIsNamedOnItsError) {
    constexpr NamedStatement kBroken{"test", "sem_tabela", "UPDATE SS_NO_SUCH_TABLE SET A = ?"};
    UploadContext ctx(*conn_);
    try {
        ctx.execute(kBroken, {Value::integer(1)});
        FAIL() << "the statement ran";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.statement(), "test.sem_tabela");
        EXPECT_EQ(std::string(e.what()).find("test.sem_tabela"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace syncservice::server
