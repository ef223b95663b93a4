/*
 * Runs named statements of an upload on the context's single shared query and turns numbers typed
 * on a device into exact decimal values.
 */
#include "server/upload_frame.h"

#include <cmath>

#include "common/regional.h"
#include "server/sql_text.h"

namespace syncservice::server {

std::int64_t UploadContext::execute(const NamedStatement& statement, std::initializer_list<db::Value> values) {
    return naming(statement, [&] {
        // The shared query is closed and its parameters cleared first, so nothing bound for the
        // previous statement carries over. keyCount stays 0 here, so any key placeholder throws.
        QGeral.close();
        QGeral.clearParams();
        QGeral.setSql(renderSql(statement.text, connection_.dialect()));
        for (const auto& v : values) QGeral.bind(v);
        return QGeral.execute();
    });
}

db::Value deviceNumber(std::string_view text) {
    if (text.empty()) return db::Value::null();
    const auto parsed = regional::parseDecimal(text);
    if (parsed && std::isfinite(*parsed)) {
        std::string plain(text);
        for (auto& c : plain)
            if (c == ',') c = '.';
        try {
            return db::Value::decimal(plain);
        } catch (const db::Error&) {
            // a form the number reader takes but no decimal is written in ("1e3"): refused below
        }
    }
    throw db::Error("22018", "\"" + std::string(text.substr(0, 64)) + "\" is not a valid number");
}

}  // namespace syncservice::server
