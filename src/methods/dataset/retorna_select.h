#pragma once
// The key catalogue of RetornaSelect. A key gives its statement and the values it binds; the
// caller's extra text (vWhere) is appended by the frame. Keys of other areas join through
// moreKeys() (retorna_select_keys.cpp), one line each.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"

namespace syncservice::server {
class TServerMethods1;
}

namespace syncservice::methods::dataset {

// The caller's values, "NULL" already read as empty.
struct Args {
    std::string vWhere, vOperador, vOutrasInformacoes, vOutrasInformacoes2, vOutrasInformacoes3;
};

struct Statement {
    std::string sql;  // a named statement: its placeholders are rendered through the dialect
    std::vector<db::Value> params;
    bool deviceText = false;  // the caller's own text: taken as it is
};

using KeyBuilder = std::function<Statement(server::TServerMethods1&, const Args&)>;

// Keys beyond the frame's own simple ones.
std::vector<std::pair<std::string, KeyBuilder>> moreKeys();

// The statement of a key with the caller's text appended; empty for an unknown key without text.
Statement buildStatement(server::TServerMethods1& m, const std::string& vTipo, const Args& args);
bool isKey(std::string_view vTipo);

}  // namespace syncservice::methods::dataset
