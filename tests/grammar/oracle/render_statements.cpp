// Writes every statement the service can send to Oracle, rendered with the Oracle dialect, one
// JSON object a line ({"name": ..., "sql": ...}, or {"name": ..., "error": ...} when a statement
// does not even render) to the file named by the first argument. check_grammar.js parses them.
//
// Where they come from, so that new statements are checked the day they land:
//   - every named statement (the .sql files of src/server and src/methods/<domain>), placeholders
//     rendered ({KEYS} with three markers);
//   - every named query framed by the download frame in each mode: a download's statement is a
//     named statement, and the frame's wrapping is what turns it into what Oracle receives;
//   - every form the dialect writes by itself (db::statementForms) and ProximoCodigo's statement.
#include <cctype>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "common/json_string.h"
#include "db/db.h"
#include "server/download_frame.h"
#include "server/sql_text.h"

namespace {

using namespace syncservice;

class Output {
public:
    explicit Output(std::ofstream& out) : out_(out) {}
    void statement(const std::string& name, const std::string& sql) { write(name, "sql", sql); }
    void error(const std::string& name, const std::string& message) { write(name, "error", message); }
    int count() const { return count_; }

private:
    void write(const std::string& name, const char* key, const std::string& value) {
        std::string line = "{\"name\":";
        appendJsonString(line, name);
        line += ",\"";
        line += key;
        line += "\":";
        appendJsonString(line, value);
        line += "}\n";
        out_ << line;
        ++count_;
    }
    std::ofstream& out_;
    int count_ = 0;
};

// A query: the statement starts with SELECT or WITH, possibly inside parentheses.
bool isQuery(std::string_view sql) {
    std::size_t i = 0;
    while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
    std::string word;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
    return word == "SELECT" || word == "WITH";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: render_oracle_statements <output file>\n";
        return 2;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    if (!file) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 2;
    }
    Output out(file);
    const db::Dialect& oracle = db::dialectFor(db::DialectKind::Oracle);

    for (const auto& s : server::namedStatements()) {
        const std::string name = std::string(s.domain) + "." + std::string(s.name);
        std::string sql;
        try {
            sql = server::renderSql(s.text, oracle, 3);
        } catch (const std::exception& e) {
            out.error(name, e.what());
            continue;
        }
        out.statement(name, sql);
        if (!isQuery(sql)) continue;
        try {
            for (const auto& framed : server::framedStatements(oracle, sql, "CD_FILTRO"))
                out.statement(name + " (download, " + framed.name + ")", framed.sql);
        } catch (const std::exception& e) {
            out.error(name + " (download)", e.what());
        }
    }
    for (const auto& form : db::statementForms(oracle)) out.statement("dialect." + form.name, form.sql);
    out.statement("server.ProximoCodigo", server::nextValueSelect(oracle, "SEQ_EXEMPLO"));

    file.close();
    if (!file) {
        std::cerr << "cannot write " << argv[1] << "\n";
        return 2;
    }
    std::cout << out.count() << " statements written to " << argv[1] << "\n";
    return 0;
}
