/*
 * Serves the collection downloads. Each Get function describes one source as a
 * server::DownloadPlan and hands it, with vTipo, vInicio and vFim, to server::runDownload, which
 * returns the filled list. A plan holds a statement from the collection sql set, the column the
 * outer filter uses, a field-to-column table, and three log texts with {COLUMN} or {QTD}
 * placeholders. Six functions go through the local download helper, which only copies its
 * arguments into a plan. GetListaColeta builds its plan itself: it picks the statement by
 * vTipoColeta and, for "S" and "R", adds a nested step that sets each record's FStatus from a
 * count column.
 */
#include "methods/collection/collection.h"

#include "methods/collection/sql.h"
#include "server/confine.h"
#include "server/download_frame.h"

namespace syncservice::methods {
namespace {

using server::FieldColumn;
using namespace transfer;
namespace sql = collection::sql;

// Each FieldColumn pairs a record member with the result column it is read from; FNo_Cliente takes
// APELIDO. FStatus has no column here, so only the nested step in GetListaColeta can set it.
constexpr FieldColumn<TColeta> kColeta[] = {
    {&TColeta::FCd_Coleta, "CD_COLETA"},
    {&TColeta::FCd_Cliente, "CD_CLIENTE"},
    {&TColeta::FNo_Cliente, "APELIDO"},
    {&TColeta::FNo_Empresa, "NOME_EMPRESA"},
    {&TColeta::FConfere_Peso_Nota, "CONFERE_PESO_NOTA"},
};
// Notes and types both take their description from DESCRICAO, which is also the column their
// downloads filter on.
constexpr FieldColumn<TColetaNota> kNota[] = {
    {&TColetaNota::FCd_Coleta_Nota_Classificacao, "CD_COLETA_NOTA_CLASSIFICACAO"},
    {&TColetaNota::FDescricao, "DESCRICAO"},
};
constexpr FieldColumn<TColetaTipo> kTipo[] = {
    {&TColetaTipo::FCd_Coleta_Tipo_Classificacao, "CD_COLETA_TIPO_CLASSIFICACAO"},
    {&TColetaTipo::FDescricao, "DESCRICAO"},
};
constexpr FieldColumn<TColetaProduto> kProduto[] = {
    {&TColetaProduto::FCd_Produto, "CD_PRODUTO"},
    {&TColetaProduto::FNo_Produto, "NO_PRODUTO"},
};
constexpr FieldColumn<TColetaProdutoCliente> kProdutoCliente[] = {
    {&TColetaProdutoCliente::FCd_Produto, "CD_PRODUTO"},
    {&TColetaProdutoCliente::FCd_Cliente, "CD_CLIENTE"},
    {&TColetaProdutoCliente::FAo_Contrato, "AO_CONTRATO"},
};
// Recyclable items carry the product's code, name and unit and a destruction flag. Residue items,
// below, carry a residue code and a description instead.
constexpr FieldColumn<TItemColetaReciclado> kReciclado[] = {
    {&TItemColetaReciclado::FCd_Item_Coleta_Reciclado, "CD_ITEM_COLETA_RECICLADO"},
    {&TItemColetaReciclado::FCd_Coleta, "CD_COLETA"},
    {&TItemColetaReciclado::FCd_Produto, "CD_PRODUTO"},
    {&TItemColetaReciclado::FNo_Produto, "NO_PRODUTO"},
    {&TItemColetaReciclado::FPeso, "PESO"},
    {&TItemColetaReciclado::FDs_Unidade, "DS_UNIDADE"},
    {&TItemColetaReciclado::FStatus_Mobile, "STATUS_MOBILE"},
    {&TItemColetaReciclado::FAo_Destruicao, "AO_DESTRUICAO"},
};
constexpr FieldColumn<TItemColetaResiduo> kResiduo[] = {
    {&TItemColetaResiduo::FCd_Item_Coleta_Residuo, "CD_ITEM_COLETA_RESIDUO"},
    {&TItemColetaResiduo::FCd_Coleta, "CD_COLETA"},
    {&TItemColetaResiduo::FCd_Residuo, "CD_RESIDUO"},
    {&TItemColetaResiduo::FPeso, "PESO"},
    {&TItemColetaResiduo::FDescricao, "DESCRICAO"},
    {&TItemColetaResiduo::FStatus_Mobile, "STATUS_MOBILE"},
};

// The standard download of one source: its statement, outer filter, fields and log texts.
template <class List, class Record>
std::unique_ptr<List> download(server::Call& call, std::string_view vTipo, int vInicio, int vFim,
                               std::string_view statement, std::string_view filterColumn,
                               std::span<const FieldColumn<Record>> fields, std::string_view rowLog,
                               std::string_view countLog, std::string_view closingLog) {
    // Nested is never assigned here, so these six downloads have no per-page step; only
    // GetListaColeta sets one.
    server::DownloadPlan<Record> plan;
    plan.statement = statement;
    plan.filterColumn = filterColumn;
    plan.fields = fields;
    plan.rowLog = rowLog;
    plan.countLog = countLog;
    plan.closingLog = closingLog;
    return server::runDownload<List>(call, vTipo, vInicio, vFim, plan);
}

}  // namespace

// vData and vCd_Operador are unnamed and ignored. For example, vTipoColeta "R" selects
// coletas_reciclado and the nested step reads QTD_RECICLADO_CONFERIDO. "X" or an empty value
// selects coletas and adds no nested step, so FStatus keeps its default.
std::unique_ptr<TListaColeta> GetListaColeta(server::Call& call, const std::string&, const std::string&,
                                             const std::string& vTipoColeta, const std::string& vTipo, int vInicio,
                                             int vFim) {
    server::DownloadPlan<TColeta> plan;
    // The comparisons are exact, so a lower-case "s" falls through to the plain coletas statement.
    plan.statement = vTipoColeta == "S"   ? sql::coletas_residuo
                     : vTipoColeta == "R" ? sql::coletas_reciclado
                                          : sql::coletas;
    plan.filterColumn = "CD_COLETA";
    plan.fields = kColeta;
    plan.rowLog = "Obtendo coleta: {CD_COLETA}";
    plan.countLog = "Preparando para receber coleta. Total: {QTD}";
    plan.closingLog = "Coleta - Processo Finalizado.";
    if (vTipoColeta == "S" || vTipoColeta == "R") {
        // The status of the asked kind: nothing checked yet, or some of it. A NULL count reads as 0.
        const std::string_view checked = vTipoColeta == "S" ? "QTD_RESIDUO_CONFERIDO" : "QTD_RECICLADO_CONFERIDO";
        // Runs once per page with the page's records and the query rows. page[row] is matched to
        // result row row by index, so the page must hold one record per row, in query order.
        plan.nested = [checked](db::Connection&, std::span<TColeta> page, const db::Query& rows) {
            // The count column is looked up once per page, not once per row.
            const std::size_t col = rows.column(checked);
            // A NULL count reads as 0 and gives "Não conferido"; a count of 2 gives "Parcialmente
            // conferido". Any nonzero count, negative included, takes the second branch.
            for (std::size_t row = 0; row < page.size(); ++row)
                page[row].FStatus = rows.value(row, col).asInteger().value_or(0) == 0 ? "Não conferido"
                                                                                      : "Parcialmente conferido";
        };
    }
    // Same call as in the download helper, but this plan may carry the nested step.
    return server::runDownload<TListaColeta>(call, vTipo, vInicio, vFim, plan);
}

std::unique_ptr<TListaColetaNota> GetListaColetaNota(server::Call& call, const std::string&,
                                                     const std::string&, const std::string& vTipo, int vInicio,
                                                     int vFim) {
    // Notes and types (GetListaColetaTipo) filter on DESCRICAO rather than on a code column.
    return download<TListaColetaNota, TColetaNota>(
        call, vTipo, vInicio, vFim, sql::coleta_notas, "DESCRICAO", kNota, "Obtendo notas da coleta: {DESCRICAO}",
        "Preparando para receber notas da coleta. Total: {QTD}", "Coleta Nota - Processo Finalizado.");
}

std::unique_ptr<TListaColetaTipo> GetListaColetaTipo(server::Call& call, const std::string&,
                                                     const std::string&, const std::string& vTipo, int vInicio,
                                                     int vFim) {
    return download<TListaColetaTipo, TColetaTipo>(
        call, vTipo, vInicio, vFim, sql::coleta_tipos, "DESCRICAO", kTipo, "Obtendo tipos de coleta: {DESCRICAO}",
        "Preparando para receber tipos de coleta. Total: {QTD}", "Coleta Tipo - Processo Finalizado.");
}

std::unique_ptr<TListaColetaProduto> GetListaColetaProduto(server::Call& call, const std::string&,
                                                           const std::string&, const std::string& vTipo,
                                                           int vInicio, int vFim) {
    // Both product downloads filter on CD_PRODUTO. The per-customer one logs the product and
    // customer codes, while this one logs the product name.
    return download<TListaColetaProduto, TColetaProduto>(
        call, vTipo, vInicio, vFim, sql::coleta_produtos, "CD_PRODUTO", kProduto,
        "Obtendo produto de coleta: {NO_PRODUTO}", "Preparando para receber produtos de coleta. Total: {QTD}",
        "Coleta Produto - Processo Finalizado.");
}

std::unique_ptr<TListaColetaProdutoCliente> GetListaColetaProdutoCliente(server::Call& call,
                                                                         const std::string&, const std::string&,
                                                                         const std::string& vTipo, int vInicio,
                                                                         int vFim) {
    return download<TListaColetaProdutoCliente, TColetaProdutoCliente>(
        call, vTipo, vInicio, vFim, sql::coleta_produtos_cliente, "CD_PRODUTO", kProdutoCliente,
        "Obtendo produto: {CD_PRODUTO} - Cliente: {CD_CLIENTE}", "Preparando para receber produtos. Total: {QTD}",
        "Coleta Produto/ Cliente - Processo Finalizado.");
}

std::unique_ptr<TListaItemColetaReciclado> GetListaItemColetaReciclado(server::Call& call,
                                                                       const std::string&, const std::string&,
                                                                       const std::string& vTipo, int vInicio,
                                                                       int vFim) {
    // Both item downloads filter on CD_COLETA, the same column GetListaColeta filters on.
    return download<TListaItemColetaReciclado, TItemColetaReciclado>(
        call, vTipo, vInicio, vFim, sql::itens_reciclado, "CD_COLETA", kReciclado,
        "Obtendo Reciclado: {CD_PRODUTO} - Coleta: {CD_COLETA}", "Preparando para receber produtos. Total: {QTD}",
        "ItemColetaReciclado - Processo Finalizado.");
}

std::unique_ptr<TListaItemColetaResiduo> GetListaItemColetaResiduo(server::Call& call, const std::string&,
                                                                   const std::string&, const std::string& vTipo,
                                                                   int vInicio, int vFim) {
    return download<TListaItemColetaResiduo, TItemColetaResiduo>(
        call, vTipo, vInicio, vFim, sql::itens_residuo, "CD_COLETA", kResiduo,
        "Obtendo Residuo: {DESCRICAO} - Coleta: {CD_COLETA}", "Preparando para receber residuo. Total: {QTD}",
        "ItemColetaResiduo - Processo Finalizado.");
}

}  // namespace syncservice::methods

namespace syncservice::methods {
using namespace server;



}  // namespace syncservice::methods
