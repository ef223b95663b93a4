#pragma once
// FdOracle over the service's database layer: ODBC with the driver, dialect and extra attributes
// of the settings "odbc-driver", "db-dialect" and "odbc-extra".
#include <memory>

#include "host/dm_dados.h"

namespace syncservice {
class Settings;
}

namespace syncservice::host {

std::unique_ptr<IStartupDatabase> makeOdbcStartupDatabase(const Settings& settings);

// The Oracle client reads tnsnames.ora from TNS_ADMIN: the base folder, unless the environment
// already names one. Call before any thread starts (it changes the environment).
void prepareOracleClientEnvironment(const std::filesystem::path& baseDir);

}  // namespace syncservice::host
