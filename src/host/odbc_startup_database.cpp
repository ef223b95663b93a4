/*
 * Adapts the database layer's connection to the start-up database interface. Its parameters come
 * from the settings plus the login's database, user and password, and it sets a default TNS_ADMIN
 * for the Oracle client.
 */
#include "host/odbc_startup_database.h"

#include <cstdlib>

#include "common/settings.h"
#include "db/db.h"
#include "platform/process.h"

namespace syncservice::host {
namespace {

class OdbcStartupDatabase final : public IStartupDatabase {
public:
    explicit OdbcStartupDatabase(const Settings& settings) : settings_(settings) {}
    ~OdbcStartupDatabase() override { close(); }

    void connect(const LoginFields& login) override {
        // Any earlier connection is closed first. The new one is kept only after open() succeeds,
        // so a throwing open leaves connected() false.
        close();
        auto conn = std::make_unique<db::Connection>(
            db::ConnectionParams::fromSettings(settings_, login.database, login.userName, login.password));
        conn->open();
        connection_ = std::move(conn);
    }
    void close() noexcept override {
        if (connection_) connection_->close();
        connection_.reset();
    }
    bool connected() const override { return connection_ && connection_->connected(); }

private:
    const Settings& settings_;
    std::unique_ptr<db::Connection> connection_;
};

}  // namespace

std::unique_ptr<IStartupDatabase> makeOdbcStartupDatabase(const Settings& settings) {
    return std::make_unique<OdbcStartupDatabase>(settings);
}

void prepareOracleClientEnvironment(const std::filesystem::path& baseDir) {
    platform::setEnvironmentDefault("TNS_ADMIN", baseDir.string());
}

}  // namespace syncservice::host
