#pragma once
// The key catalogue of RetornaSelect. A key gives its statement and the values it binds; the
// caller's extra text (vWhere) is appended by the frame. Keys of other areas join through
// moreKeys() (retorna_select_keys.cpp), one line each.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#include "server/call.h"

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

using KeyBuilder = std::function<Statement(server::Call&, const Args&)>;

// Keys beyond the frame's own simple ones.
std::vector<std::pair<std::string, KeyBuilder>> moreKeys();

// The statement of a key with the caller's text appended; empty for an unknown key without text.
Statement buildStatement(server::Call& call, const std::string& vTipo, const Args& args);
bool isKey(std::string_view vTipo);

// Remote methods of this part of the domain (its table: methods.cpp).
server::JsonValue RetornaSelect(server::Call& call, const std::string& vTipo, const std::string& vWhere, const std::string& vOperador, const std::string& vOutrasInformacoes, const std::string& vOutrasInformacoes2, const std::string& vOutrasInformacoes3);

}  // namespace syncservice::methods::dataset
