/*
 * Checks how ConnectionParams turns a dialect, driver, database, user, password and extra
 * attributes into an ODBC connection string. No value may add attributes of its own: the password
 * is always braced, and other values are braced or refused depending on the driver. Also checks
 * how fromSettings reads the dialect and driver, and what it falls back to when they are missing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "common/settings.h"
#include "db/db.h"

using namespace syncservice;
using namespace syncservice::db;

namespace {
// Builds params with the driver name the tests expect for each dialect.
ConnectionParams params(DialectKind d, std::string db, std::string user, std::string pw) {
    ConnectionParams p;
    p.dialect = d;
    p.driver = d == DialectKind::Oracle ? "Oracle 21 ODBC driver" : "PostgreSQL Unicode";
    p.database = std::move(db);
    p.userName = std::move(user);
    p.password = std::move(pw);
    return p;
}
}  // namespace

TEST(ConnectionString, OracleNamesTheTnsAliasAsDbq) {
    auto p = params(DialectKind::Oracle, "ERPPROD", "VENDAS", "s3cr3t");
    // Oracle passes the database as DBQ and leaves plain values unbraced, except the password.
    // Extra attributes come last, followed by a semicolon.
    EXPECT_EQ(p.connectionString(), "DRIVER={Oracle 21 ODBC driver};DBQ=ERPPROD;UID=VENDAS;PWD={s3cr3t};");
    p.extra = "FetchBufferSize=256000";
    EXPECT_EQ(p.connectionString(),
              "DRIVER={Oracle 21 ODBC driver};DBQ=ERPPROD;UID=VENDAS;PWD={s3cr3t};FetchBufferSize=256000;");
}

TEST(ConnectionString, PostgreSqlAsksForStatementLevelRollback) {
    auto p = params(DialectKind::PostgreSQL, "erp", "orla", "pw");
    p.extra = "Server=127.0.0.1;Port=54329";
    // PostgreSQL passes the database as Database= and inserts Protocol=7.4-2 before any extra
    // attributes.
    EXPECT_EQ(p.connectionString(),
              "DRIVER={PostgreSQL Unicode};Database=erp;UID=orla;PWD={pw};Protocol=7.4-2;"
              "Server=127.0.0.1;Port=54329;");
}

TEST(ConnectionString, ValuesCannotAddAttributes) {
    // The password is braced with '}' doubled, whatever it holds.
    auto p = params(DialectKind::PostgreSQL, "erp", "orla", "a;b}c{d;Server=evil");
    // Every '}' inside the password is doubled, so "b}c" becomes "b}}c" and the brace cannot close
    // the value early.
    EXPECT_NE(p.connectionString().find("PWD={a;b}}c{d;Server=evil};"), std::string::npos);
    // Oracle's driver reads braces anywhere; psqlODBC only in PWD, so there it is refused.
    auto o = params(DialectKind::Oracle, "ERP;UID=X", "U}", "p");
    // On Oracle, a database or user holding ';' or '}' is braced, and '}' is doubled. For example,
    // "U}" becomes "{U}}}".
    EXPECT_EQ(o.connectionString(), "DRIVER={Oracle 21 ODBC driver};DBQ={ERP;UID=X};UID={U}}};PWD={p};");
    // On PostgreSQL, a ';', a '{' or a leading blank in the database or user throws Error.
    for (auto [db, user] : {std::pair{"erp;Server=evil", "orla"}, std::pair{"erp", "or{la"},
                            std::pair{" erp", "orla"}}) {
        auto bad = params(DialectKind::PostgreSQL, db, user, "pw");
        EXPECT_THROW(bad.connectionString(), Error) << db << " / " << user;
    }
}

TEST(ConnectionParamsFromSettings, ReadsDialectDriverAndExtra) {
    Settings s;
    s.setBaseDir("/srv/sync");
    s.set("db-dialect", "PostgreSQL");
    s.set("odbc-driver", "My PG");
    s.set("odbc-extra", "Port=1");
    auto p = ConnectionParams::fromSettings(s, "erp", "u", "pw");
    EXPECT_EQ(p.dialect, DialectKind::PostgreSQL);
    EXPECT_EQ(p.driver, "My PG");
    EXPECT_EQ(p.extra, "Port=1");
    EXPECT_EQ(p.database, "erp");
    EXPECT_EQ(p.userName, "u");
    EXPECT_EQ(p.password, "pw");

    // The dialect name matches regardless of case. An empty driver falls back to the Oracle
    // default, and tnsAdmin is taken from the base folder.
    s.set("db-dialect", "oracle");
    s.set("odbc-driver", "");
    auto o = ConnectionParams::fromSettings(s, "ERP", "u", "pw");
    EXPECT_EQ(o.dialect, DialectKind::Oracle);
    EXPECT_EQ(o.tnsAdmin, "/srv/sync");
    EXPECT_EQ(o.driver, "Oracle 21 ODBC driver");

    // An unknown dialect throws invalid_argument.
    s.set("db-dialect", "mysql");
    EXPECT_THROW(ConnectionParams::fromSettings(s, "erp", "u", "pw"), std::invalid_argument);
}
