#pragma once
// The test's own connection to the stand-in ERP, for fixtures and checks. Header-only, so that
// only tests that link the database layer (ss_db) need it.
#include <memory>
#include <string>

#include "common/settings.h"
#include "db/db.h"
#include "test_support.h"

namespace testsupport {

// Opened with the stand-in's credentials and the driver settings of the environment.
inline std::unique_ptr<syncservice::db::Connection> openStandIn() {
    const auto v = standInValues();
    auto c = std::make_unique<syncservice::db::Connection>(
        syncservice::db::ConnectionParams::fromSettings(syncservice::Settings(), v.vDataBase, v.vUsuario, v.vSenha));
    c->open();
    return c;
}

// The odbc-extra setting that names the service's connections `name`, so that the database's own
// view (pg_stat_activity) can count them apart from other tests' connections.
inline std::string namedConnections(const std::string& name) {
    return env("SYNCSERVICE_ODBC_EXTRA") + ";pqopt={application_name=" + name + "}";
}

// The stand-in's connections named `name` (see namedConnections).
inline long long connectionsNamed(syncservice::db::Connection& c, const std::string& name) {
    syncservice::db::Query q(c);
    q.setSql("SELECT COUNT(*) N FROM pg_stat_activity WHERE application_name = ?");
    q.bind(syncservice::db::Value::text(name));
    q.open();
    return *q.value(0, "N").asInteger();
}

}  // namespace testsupport
