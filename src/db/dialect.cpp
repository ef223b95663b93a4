// The two SQL dialects: Oracle (production, Oracle's ODBC driver) and PostgreSQL with orafce
// (the stand-in ERP, psqlODBC). Only names that passed isIdentifier() or came from the
// database's own catalogue are ever written into SQL text here.
#include <cctype>
#include <string>

#include "db/db.h"

namespace syncservice::db {
namespace {

// ASCII letters only, compared by value, so the result never depends on the C locale and accented
// letters never count.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Must start with a letter, then only letters, digits, '_', '$' and '#': "SEQ_1" passes; "1SEQ",
// "_A", "A-B" and "" fail. Blanks, quotes, dots and semicolons never pass, which is what lets such
// a name be pasted into SQL text.
bool isSimpleIdentifier(std::string_view s) {
    if (s.empty() || !isLetter(s.front())) return false;
    for (char c : s)
        if (!isLetter(c) && !isDigit(c) && c != '_' && c != '$' && c != '#') return false;
    return true;
}

// Throws SQLSTATE 42602 naming the kind and quoting the name: requireIdentifier("a b", "sequence")
// throws 'invalid sequence name: "a b"'.
void requireIdentifier(std::string_view name, const char* what) {
    if (!isIdentifier(name))
        throw Error("42602", std::string("invalid ") + what + " name: \"" + std::string(name) + "\"");
}

// "pkg.proc" or "proc" when there is no package.
std::string qualified(std::string_view package, std::string_view procedure) {
    // An empty package is left out, but the procedure is always checked. Because isIdentifier
    // accepts one dot, the package may be "OWNER.PKG", giving "OWNER.PKG.PROC".
    if (!package.empty()) requireIdentifier(package, "package");
    requireIdentifier(procedure, "procedure");
    std::string out;
    if (!package.empty()) {
        out += package;
        out += '.';
    }
    out += procedure;
    return out;
}

// markers(3) is "?, ?, ?" and markers(0) is empty, so a call without parameters ends in "()".
std::string markers(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
    return out;
}

// A type name as the catalogue writes it ("numeric", "character varying", "oracle.varchar2",
// "numeric(10,2)", "timestamp(0) without time zone"): letters, digits, '_', '.', blanks, '"', an
// optional "(digits[,digits])" and an optional "[]".
bool isCatalogueTypeName(std::string_view t) {
    // At most 128 characters, and the first must be a letter, '"' or '_'.
    if (t.empty() || t.size() > 128 || !(isLetter(t.front()) || t.front() == '"' || t.front() == '_'))
        return false;
    // Allows one unnested pair of parentheses: "numeric(10,2)" passes, "a((1))" fails at the
    // second '(', and "a(1" fails at the end with parens still 1. Commas and brackets pass
    // anywhere, while a single quote, semicolon or hyphen returns false.
    int parens = 0;
    for (char c : t) {
        if (isLetter(c) || isDigit(c) || c == '_' || c == '.' || c == ' ' || c == '"' || c == ',' ||
            c == '[' || c == ']')
            continue;
        if (c == '(' && parens == 0) { ++parens; continue; }
        if (c == ')' && parens == 1) { --parens; continue; }
        return false;
    }
    return parens == 0;
}

// Procedure calls are an anonymous BEGIN ... END block with plain markers, and their output values
// come back through the bound parameters, not as a row.
class OracleDialect final : public Dialect {
public:
    DialectKind kind() const override { return DialectKind::Oracle; }
    std::string rowNumber() const override { return "ROWNUM"; }
    // Oracle accepts at most 1000 expressions in one IN list.
    std::size_t maxListKeys() const override { return 1000; }
    std::string firstRowCondition() const override { return "ROWNUM = 1"; }
    std::string firstRowSuffix() const override { return ""; }
    // ROWNUM is assigned before ORDER BY is applied. Wrapping lets the inner query sort first, so
    // the outer ROWNUM = 1 keeps the first sorted row.
    std::string firstRowOnly(std::string_view select) const override {
        return "SELECT * FROM (" + std::string(select) + ") WHERE ROWNUM = 1";
    }
    std::string nextValue(std::string_view sequence) const override {
        requireIdentifier(sequence, "sequence");
        return std::string(sequence) + ".NEXTVAL";
    }
    std::string now() const override { return "SYSDATE"; }
    std::string callProcedure(std::string_view package, std::string_view procedure,
                              std::size_t nparams) const override {
        return "BEGIN " + qualified(package, procedure) + "(" + markers(nparams) + "); END;";
    }
    std::string callProcedure(std::string_view package, std::string_view procedure,
                              const std::vector<ProcParam>& params) const override {
        // Oracle converts bound text to the argument types itself, so only the length of the list
        // matters.
        return callProcedure(package, procedure, params.size());
    }
    bool procedureOutputsAsRow() const override { return false; }
    std::string releaseSavepoint(std::string_view name) const override {
        // The name is still checked, so a bad name fails here as it does for PostgreSQL. Oracle
        // has no statement to release a savepoint, so the text is empty.
        requireIdentifier(name, "savepoint");
        return "";
    }
    // Takes two markers, package then procedure. They are upper-cased to match the catalogue, and
    // a NULL package selects procedures outside any package.
    std::string procedureParameters() const override {
        // The first overload of the procedure in the current schema; a procedure without
        // parameters has one row with no name, which is left out.
        return "WITH K AS (SELECT UPPER(?) PKG, UPPER(?) PRC FROM DUAL) "
               "SELECT A.ARGUMENT_NAME, A.IN_OUT, A.DATA_TYPE "
               "FROM ALL_ARGUMENTS A, K "
               "WHERE A.OWNER = SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') "
               "AND A.OBJECT_NAME = K.PRC "
               "AND ((K.PKG IS NULL AND A.PACKAGE_NAME IS NULL) OR A.PACKAGE_NAME = K.PKG) "
               "AND NVL(A.OVERLOAD, '1') = '1' "
               "AND A.DATA_LEVEL = 0 AND A.ARGUMENT_NAME IS NOT NULL "
               "ORDER BY A.POSITION";
    }
};

// Procedure calls cast each marker to its declared type, and output values come back as a result
// row of the CALL.
class PostgreSqlDialect final : public Dialect {
public:
    DialectKind kind() const override { return DialectKind::PostgreSQL; }
    std::string rowNumber() const override { return "ROW_NUMBER() OVER ()"; }
    std::size_t maxListKeys() const override { return 30000; }
    // An empty condition tells a caller building its own WHERE clause to append firstRowSuffix()
    // instead, as statementForms does.
    std::string firstRowCondition() const override { return ""; }
    std::string firstRowSuffix() const override { return "LIMIT 1"; }
    std::string firstRowOnly(std::string_view select) const override {
        return std::string(select) + " LIMIT 1";
    }
    std::string nextValue(std::string_view sequence) const override {
        requireIdentifier(sequence, "sequence");
        // The name holds no quote (isIdentifier), so it can stand in a literal.
        return "nextval('" + std::string(sequence) + "')";
    }
    std::string now() const override { return "LOCALTIMESTAMP(0)"; }
    std::string callProcedure(std::string_view package, std::string_view procedure,
                              std::size_t nparams) const override {
        return "CALL " + qualified(package, procedure) + "(" + markers(nparams) + ")";
    }
    std::string callProcedure(std::string_view package, std::string_view procedure,
                              const std::vector<ProcParam>& params) const override {
        // PostgreSQL picks a procedure by its argument types and does not convert text to
        // numbers on its own as Oracle does: each marker is cast to the declared type.
        std::string out = "CALL " + qualified(package, procedure) + "(";
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (i) out += ", ";
            const std::string& t = params[i].type;
            if (t.empty()) {
                out += '?';
                continue;
            }
            // The type text is pasted into the statement. With the sample parameters of
            // statementForms the call reads "CALL PKG_EXEMPLO.P_EXEMPLO(CAST(? AS NUMBER), CAST(?
            // AS VARCHAR2), CAST(? AS DATE))".
            if (!isCatalogueTypeName(t))
                throw Error("42704", "unexpected parameter type name \"" + t + "\"");
            out += "CAST(? AS " + t + ")";
        }
        return out + ")";
    }
    bool procedureOutputsAsRow() const override { return true; }
    std::string releaseSavepoint(std::string_view name) const override {
        requireIdentifier(name, "savepoint");
        return "RELEASE SAVEPOINT " + std::string(name);
    }
    // Package and procedure are lower-cased to match unquoted names, and with several matches only
    // the lowest oid is described. unnest pads shorter arrays with NULLs; a NULL mode reads as
    // 'IN' and rows without a type are dropped.
    std::string procedureParameters() const override {
        // Package = schema. Without a package, the procedure visible on the search path.
        return "WITH k AS (SELECT lower(CAST(? AS text)) AS pkg, lower(CAST(? AS text)) AS prc), "
               "p AS (SELECT p.oid, p.proargnames, p.proargmodes, "
               "             coalesce(p.proallargtypes, CAST(p.proargtypes AS oid[])) AS types "
               "        FROM pg_catalog.pg_proc p "
               "        JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace, k "
               "       WHERE p.proname = k.prc AND p.prokind = 'p' "
               "         AND ((k.pkg IS NULL AND pg_catalog.pg_function_is_visible(p.oid)) "
               "              OR n.nspname = k.pkg) "
               "       ORDER BY p.oid LIMIT 1) "
               "SELECT a.name, "
               "       CASE a.mode WHEN 'o' THEN 'OUT' WHEN 'b' THEN 'IN/OUT' ELSE 'IN' END AS in_out, "
               "       pg_catalog.format_type(a.type, NULL) AS data_type "
               "  FROM p, unnest(p.proargnames, p.proargmodes, p.types) "
               "       WITH ORDINALITY AS a(name, mode, type, pos) "
               " WHERE a.type IS NOT NULL "
               " ORDER BY a.pos";
    }
};

}  // namespace

// With a condition the select is wrapped as "SELECT * FROM (q) WHERE cond"; without one, the
// suffix is appended, giving "q LIMIT 1".
std::string Dialect::firstRowOnly(std::string_view select) const {
    std::string cond = firstRowCondition();
    if (!cond.empty()) return "SELECT * FROM (" + std::string(select) + ") WHERE " + cond;
    return std::string(select) + " " + firstRowSuffix();
}

std::string Dialect::callProcedure(std::string_view package, std::string_view procedure,
                                   const std::vector<ProcParam>& params) const {
    return callProcedure(package, procedure, params.size());
}

std::string Dialect::savepoint(std::string_view name) const {
    // Savepoint names are pasted into the statement, so both forms check them first.
    requireIdentifier(name, "savepoint");
    return "SAVEPOINT " + std::string(name);
}

std::string Dialect::rollbackToSavepoint(std::string_view name) const {
    requireIdentifier(name, "savepoint");
    return "ROLLBACK TO SAVEPOINT " + std::string(name);
}

const Dialect& dialectFor(DialectKind kind) {
    // Each dialect is built once, on first use, with the thread-safe initialisation of
    // function-local statics. Any kind other than Oracle yields PostgreSQL.
    static const OracleDialect oracle;
    static const PostgreSqlDialect postgres;
    return kind == DialectKind::Oracle ? static_cast<const Dialect&>(oracle)
                                       : static_cast<const Dialect&>(postgres);
}

std::vector<StatementForm> statementForms(const Dialect& d) {
    // Labelled sample statements; each label names the call that produced the text, and every
    // sample name passes isIdentifier.
    std::vector<StatementForm> out;
    for (std::size_t n : {0, 1, 3})
        out.push_back({"callProcedure(PKG_EXEMPLO, P_EXEMPLO, " + std::to_string(n) + ")",
                       d.callProcedure("PKG_EXEMPLO", "P_EXEMPLO", n)});
    out.push_back({"callProcedure(P_EXEMPLO, 2)", d.callProcedure("", "P_EXEMPLO", 2)});
    const std::vector<ProcParam> params = {{"P_CODIGO", ParamDirection::In, "NUMBER"},
                                           {"P_NOME", ParamDirection::InOut, "VARCHAR2"},
                                           {"P_DATA", ParamDirection::Out, "DATE"}};
    out.push_back({"callProcedure(PKG_EXEMPLO, P_EXEMPLO, parameter list)",
                   d.callProcedure("PKG_EXEMPLO", "P_EXEMPLO", params)});
    out.push_back({"procedureParameters", d.procedureParameters()});
    out.push_back({"nextValue", "SELECT " + d.nextValue("SEQ_EXEMPLO") + " FROM DUAL"});
    out.push_back({"nextValue in VALUES",
                   "INSERT INTO T_EXEMPLO (NREG, NOME) VALUES (" + d.nextValue("SEQ_EXEMPLO") + ", ?)"});
    out.push_back({"now", "SELECT " + d.now() + " FROM DUAL"});
    out.push_back({"readOnlyTransaction", d.readOnlyTransaction()});
    out.push_back({"aliveCheck", d.aliveCheck()});
    out.push_back({"firstRowOnly", d.firstRowOnly("SELECT A FROM T_EXEMPLO WHERE B = ? ORDER BY A")});
    const std::string condition = d.firstRowCondition();
    // Oracle gives "SELECT A FROM T_EXEMPLO WHERE B = ? AND ROWNUM = 1", PostgreSQL "... WHERE B =
    // ? LIMIT 1".
    out.push_back({"firstRowCondition/Suffix",
                   "SELECT A FROM T_EXEMPLO WHERE B = ?" +
                       (condition.empty() ? " " + d.firstRowSuffix() : " AND " + condition)});
    out.push_back({"rowNumber", "SELECT " + d.rowNumber() + " LINHA, X.* FROM (SELECT A FROM T_EXEMPLO) X"});
    return out;
}

bool isIdentifier(std::string_view name) {
    // At most 128 characters and at most one dot, with each side a simple identifier. "A.B.C"
    // fails because the part after the first dot holds a dot; "A." fails on its empty part.
    if (name.empty() || name.size() > 128) return false;
    auto dot = name.find('.');
    if (dot == std::string_view::npos) return isSimpleIdentifier(name);
    return isSimpleIdentifier(name.substr(0, dot)) && isSimpleIdentifier(name.substr(dot + 1));
}

}  // namespace syncservice::db
