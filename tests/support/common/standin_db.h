#pragma once
// The test's own connection to the stand-in ERP, for fixtures and checks. Header-only, so that
// only tests that link the database layer (ss_db) need it.
#include <memory>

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

}  // namespace testsupport
