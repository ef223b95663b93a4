/*
 * Serves the purchasing downloads: service controls, their product lines, their serial numbers,
 * and stock entries with their items nested inside. Each download fills a server::DownloadPlan
 * with a statement, a filter column, a table of record fields and result columns, and three log
 * templates, then hands it to server::runDownload together with the device's vTipo, vInicio and
 * vFim. The text helpers at the end serve the uploads. quotedText and statementForLog render a
 * parameterised statement as one readable log line. formulaMarkers turns a stored formula's
 * ":NAME" parameters into '?' markers.
 */
#include "methods/purchasing/purchasing.h"

#include "methods/purchasing/sql.h"
#include "server/download_frame.h"
#include "server/sql_text.h"
#include "common/text.h"

namespace syncservice::methods {
namespace {

using server::FieldColumn;
using namespace transfer;
namespace sql = purchasing::sql;

// Each entry pairs a member of the transfer record with the column it is filled from. The column
// names need not match the member names: FNome_Fantasia is read from APELIDO and FData from
// DT_COTACAO.
constexpr FieldColumn<TCotacao_new> kCotacao[] = {
    {&TCotacao_new::FCd_Cotacao, "CD_COTACAO"},
    {&TCotacao_new::FData, "DT_COTACAO"},
    {&TCotacao_new::FCd_Cliente, "CD_CLIENTE"},
    {&TCotacao_new::FRazao_Social, "RAZAO_SOCIAL"},
    {&TCotacao_new::FNome_Fantasia, "APELIDO"},
    {&TCotacao_new::FObservacao, "OBSERVACAO"},
};
// FSequencia is filled from CD_SEQUENCIA. CD_COTACAO is also the filter column of this download.
constexpr FieldColumn<TProdutos_Cotacao_new> kProduto[] = {
    {&TProdutos_Cotacao_new::FCd_Cotacao, "CD_COTACAO"},
    {&TProdutos_Cotacao_new::FCd_Produto, "CD_PRODUTO"},
    {&TProdutos_Cotacao_new::FNo_Produto, "NO_PRODUTO"},
    {&TProdutos_Cotacao_new::FPeso, "PESO"},
    {&TProdutos_Cotacao_new::FQuantidade, "QUANTIDADE"},
    {&TProdutos_Cotacao_new::FNreg, "NREG"},
    {&TProdutos_Cotacao_new::FSequencia, "CD_SEQUENCIA"},
};
// There are two serial-number columns: CD_NUMERO_SERIE fills FNr_Serie and CD_NUMERO_SERIE_FOR
// fills FNr_Serie_For.
constexpr FieldColumn<TNrSerie_Cotacao_new> kNrSerie[] = {
    {&TNrSerie_Cotacao_new::FCd_Produto, "CD_PRODUTO"},
    {&TNrSerie_Cotacao_new::FNr_Serie, "CD_NUMERO_SERIE"},
    {&TNrSerie_Cotacao_new::FNr_Serie_For, "CD_NUMERO_SERIE_FOR"},
    {&TNrSerie_Cotacao_new::FPeso, "PESO"},
};
// The supplier's name comes from DS_FORNECEDOR.
constexpr FieldColumn<TEspelho_Entrada> kEntrada[] = {
    {&TEspelho_Entrada::FNr_Entrada, "NR_ENTRADA"},
    {&TEspelho_Entrada::FDt_Entrada, "DT_ENTRADA"},
    {&TEspelho_Entrada::FCd_Fornecedor, "CD_FORNECEDOR"},
    {&TEspelho_Entrada::FNo_Fornecedor, "DS_FORNECEDOR"},
    {&TEspelho_Entrada::FNr_Documento, "NR_DOCUMENTO"},
};
// The three AO_ columns carry the line's lot and expiry-date rules: FUtiliza_Lote,
// FLote_Automatico and FObriga_Vencimento.
constexpr FieldColumn<TItensEspelho_Entrada> kItemEntrada[] = {
    {&TItensEspelho_Entrada::FCd_Produto, "CD_PRODUTO"},
    {&TItensEspelho_Entrada::FCd_Codigo_Barra, "CODIGO_BARRA"},
    {&TItensEspelho_Entrada::FCd_Codigo_Original, "CD_PRODUTO_ORIGINAL"},
    {&TItensEspelho_Entrada::FNo_Produto, "NO_PRODUTO"},
    {&TItensEspelho_Entrada::FCd_Unidade, "CD_UNIDADE"},
    {&TItensEspelho_Entrada::FDs_Unidade, "DS_UNIDADE"},
    {&TItensEspelho_Entrada::FUtiliza_Lote, "AO_UTILIZA_LOTE"},
    {&TItensEspelho_Entrada::FQuantidade, "QTD_ENTRADA"},
    {&TItensEspelho_Entrada::FNreg, "NREG"},
    {&TItensEspelho_Entrada::FLote_Automatico, "AO_CONTROLA_LOTE_AUTOMATICO"},
    {&TItensEspelho_Entrada::FObriga_Vencimento, "AO_OBRIGA_DATA_VALIDADE"},
};
// Describes the items nested under each entry: they come from sql::itens_espelho, both key columns
// are NR_ENTRADA, and the rows go into FItensEspelho_Entrada through the kItemEntrada table.
constexpr server::NestedList<TEspelho_Entrada, TItensEspelho_Entrada> kItensEntrada{
    sql::itens_espelho, "NR_ENTRADA", "NR_ENTRADA", &TEspelho_Entrada::FItensEspelho_Entrada, kItemEntrada};

// Builds a flat plan for the three downloads that need no statement parameters and no nested
// lists. Record is given explicitly, so the fields argument converts to the span from the
// constexpr array.
template <class List, class Record>
std::unique_ptr<List> download(server::Call& call, std::string_view vTipo, int vInicio, int vFim,
                               std::string_view statement, std::string_view filterColumn,
                               std::span<const FieldColumn<Record>> fields, std::string_view rowLog,
                               std::string_view countLog, std::string_view closingLog) {
    server::DownloadPlan<Record> plan;
    plan.statement = statement;
    plan.filterColumn = filterColumn;
    plan.fields = fields;
    plan.rowLog = rowLog;
    plan.countLog = countLog;
    plan.closingLog = closingLog;
    // vTipo, vInicio and vFim pass through untouched, so this helper never changes the paging or
    // the kind of request.
    return server::runDownload<List>(call, vTipo, vInicio, vFim, plan);
}

}  // namespace

// The two unnamed strings are the header's vData and vCd_Operador. They are accepted so the
// signature matches the remote method, but they are ignored.
std::unique_ptr<TListaCotacao_new> GetListaCotacao_new(server::Call& call, const std::string&,
                                                       const std::string&, const std::string& vTipo, int vInicio,
                                                       int vFim) {
    return download<TListaCotacao_new, TCotacao_new>(
        call, vTipo, vInicio, vFim, sql::cotacoes, "CD_COTACAO", kCotacao,
        "Obtendo Controle de serviço {CD_COTACAO} para conferências",
        "Preparando para receber controle de serviço. Total: {QTD}", "Controle de serviço - Processo Finalizado.");
}

std::unique_ptr<TListaProdutos_Cotacao_new> GetListaProdutos_Cotacao_new(server::Call& call,
                                                                         const std::string&, const std::string&,
                                                                         const std::string& vTipo, int vInicio,
                                                                         int vFim) {
    // Filters on CD_COTACAO, the same column as the controls themselves, and logs each row by its
    // product name.
    return download<TListaProdutos_Cotacao_new, TProdutos_Cotacao_new>(
        call, vTipo, vInicio, vFim, sql::produtos_cotacao, "CD_COTACAO", kProduto,
        "Obtendo Produto {NO_PRODUTO} do Controle de serviço para conferências",
        "Preparando para receber produtos. Total: {QTD}", "Produtos do Controle de serviço - Processo Finalizado.");
}

std::unique_ptr<TListaNrSerie_Cotacao_new> GetListaNrSerie_Cotacao_new(server::Call& call,
                                                                       const std::string&, const std::string&,
                                                                       const std::string& vTipo, int vInicio,
                                                                       int vFim) {
    // Unlike the other two flat downloads, this one filters on the serial number CD_NUMERO_SERIE
    // rather than on the control.
    return download<TListaNrSerie_Cotacao_new, TNrSerie_Cotacao_new>(
        call, vTipo, vInicio, vFim, sql::numeros_serie_cotacao, "CD_NUMERO_SERIE", kNrSerie,
        "Obtendo Número de série {CD_NUMERO_SERIE} para conferência", "Preparando para receber grupo. Total: {QTD}",
        "Conferência de número de série - Processo Finalizado.");
}

// Builds the plan by hand instead of through download(), because this is the only one of the four
// that attaches a nested list.
std::unique_ptr<TListaEspelho_Entrada> GetListaEspelho_Entrada(server::Call& call, const std::string&,
                                                               const std::string&, const std::string& vTipo,
                                                               int vInicio, int vFim) {
    server::DownloadPlan<TEspelho_Entrada> plan;
    plan.statement = sql::espelho_entradas;
    plan.filterColumn = "NR_ENTRADA";
    plan.fields = kEntrada;
    plan.rowLog = "Obtendo itens da entrada: {NR_ENTRADA}";
    plan.countLog = "Preparando para receber entrada. Total: {QTD}";
    plan.closingLog = "Espelho de Entrada - Processo Finalizado.";
    // Only the entries' items are nested. Each entry's item rows are read with kItensEntrada and
    // stored in FItensEspelho_Entrada.
    plan.nestedLists = {kItensEntrada};
    return server::runDownload<TListaEspelho_Entrada>(call, vTipo, vInicio, vFim, plan);
}

// Wraps the value's text form in apostrophes and doubles each apostrophe inside. For example,
// O'Brien becomes 'O''Brien' and an empty text becomes ''.
std::string quotedText(const db::Value& v) {
    std::string out = "'";
    for (char c : v.asText()) {
        out += c;
        // The extra apostrophe is added after the original one, so every quote inside the text
        // comes out as a doubled pair.
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// Walks the statement once, tracking whether it is inside a quoted literal. Outside quotes, each
// '?' takes the next literal in order, and each run of blanks, tabs or line breaks becomes one
// space. For example, "SELECT *\n  FROM T\n WHERE A = ?" with {"'x'"} gives "SELECT * FROM T WHERE
// A = 'x'". Markers beyond the number of literals stay as '?'.
std::string statementForLog(std::string_view sql, const std::vector<std::string>& literals) {
    std::string out;
    out.reserve(sql.size() + 64);
    std::size_t next = 0;
    bool quoted = false;
    for (char c : sql) {
        // The state flips on every apostrophe, so a doubled '' inside a literal flips it twice and
        // the literal stays open. The apostrophe itself is still copied below.
        if (c == '\'') quoted = !quoted;
        // Inserted literals are appended rather than scanned, so an apostrophe inside one never
        // changes the quoted state.
        if (c == '?' && !quoted && next < literals.size()) {
            out += literals[next++];
            continue;
        }
        // One line in the log: the layout's line breaks and indentation become one blank.
        if (!quoted && (c == '\n' || c == '\r' || c == '\t' || c == ' ')) {
            // Whitespace before anything has been written is dropped, and a second blank in a row
            // is dropped, so the output never starts with a space or holds two in a row outside
            // quotes.
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// names is cleared first, so it only ever holds the markers of this formula. A ':' starts a name
// only when a letter or underscore follows it. For example, "WHERE P = :cod AND D = :d::date"
// gives "WHERE P = ? AND D = ?::date" and names {"COD","D"}, while ":1" is copied as it stands.
std::string formulaMarkers(std::string_view formula, std::vector<std::string>& names) {
    auto isNameChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    };
    std::string out;
    out.reserve(formula.size());
    names.clear();
    bool quoted = false;
    for (std::size_t i = 0; i < formula.size(); ++i) {
        const char c = formula[i];
        if (c == '\'') quoted = !quoted;
        // "::" is copied as a pair and both characters are consumed. Otherwise the second colon,
        // followed by a letter as in "::date", would be taken as the start of a parameter.
        if (!quoted && c == ':' && i + 1 < formula.size() && formula[i + 1] == ':') {
            out += "::";
            ++i;
            continue;
        }
        // The name runs over letters, digits and underscores. A digit may not come first, which
        // keeps forms like ":1" literal.
        if (!quoted && c == ':' && i + 1 < formula.size() && isNameChar(formula[i + 1]) &&
            !(formula[i + 1] >= '0' && formula[i + 1] <= '9')) {
            std::size_t j = i + 1;
            while (j < formula.size() && isNameChar(formula[j])) ++j;
            out += '?';
            // Names are upper-cased, so ":Cod" and ":COD" report the same name.
            names.push_back(upperAscii(formula.substr(i + 1, j - i - 1)));
            // Points at the name's last character, because the loop's ++i moves on to the
            // character that ends it.
            i = j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace syncservice::methods

namespace syncservice::methods {
using namespace server;



}  // namespace syncservice::methods
