// The customers' commercial terms: contract items, payment forms and types, cancellation
// reasons, each a plan for the download frame.
#include "methods/sales/catalogo.h"
#include "methods/sales/sql.h"
#include "server/download_frame.h"

namespace syncservice::methods {
namespace {

using server::FieldColumn;
using namespace transfer;

// Contract rows. The product code is read from CD_ITEM, and the change-allowed flag from
// AO_PERMITE_ALTERACAO_PED.
constexpr FieldColumn<TContratoProduto> kContrato[] = {
    {&TContratoProduto::FTipo_Item, "TIPO_ITEM"},
    {&TContratoProduto::FNreg, "NREG"},
    {&TContratoProduto::FCd_Produto, "CD_ITEM"},
    {&TContratoProduto::FForma_Vl, "FORMA_VL"},
    {&TContratoProduto::FValor, "VALOR"},
    {&TContratoProduto::FAlteraValor, "AO_PERMITE_ALTERACAO_PED"},
    {&TContratoProduto::FCd_Cliente, "CD_CLIENTE"},
    {&TContratoProduto::FTp_Contrato, "TIPO_CONTRATO"},
};

// Payment rows carry both the payment form and the payment type, each as a code and a description,
// per customer.
constexpr FieldColumn<TPagamento> kPagamento[] = {
    {&TPagamento::FCd_Cliente, "CD_CLIENTE"},
    {&TPagamento::FCd_Forma_Pagto, "CD_FORMA_PAGTO"},
    {&TPagamento::FDs_Forma_Pagto, "DS_FORMA_PAGTO"},
    {&TPagamento::FAo_Operacao_Forma_Pagto, "AO_OPERACAO_FORMA_PAGTO"},
    {&TPagamento::FCd_Tipo_Pagto, "CD_TIPO_PAGTO"},
    {&TPagamento::FDs_Tipo_Pagto, "DS_TIPO_PAGTO"},
};

// Cancellation reasons carry only a code and a description; no customer or operator column is
// read.
constexpr FieldColumn<TStatusCancela> kStatus[] = {
    {&TStatusCancela::FCd_Motivo, "CD_MOTIVO"},
    {&TStatusCancela::FDs_Motivo, "DS_MOTIVO"},
};

}  // namespace

std::unique_ptr<TListaContratoProduto> GetListaContratoProduto(server::Call& call, const std::string&,
                                                               const std::string& vCd_Operador,
                                                               const std::string& vTipo, int vInicio, int vFim) {
    // Called before the plan is built, so its check runs before any download query.
    checkOperatorCode(vCd_Operador);
    server::DownloadPlan<TContratoProduto> plan;
    plan.statement = sales::sql::comercial_contratos;
    // The contract statement binds the operator code eight times. assign fills all eight slots
    // with the same text value.
    plan.params.assign(8, db::Value::text(vCd_Operador));
    plan.filterColumn = "TIPO_ITEM";
    plan.fields = kContrato;
    plan.rowLog = "Obtendo Contrato - Cliente: {CD_CLIENTE} - Item: {CD_ITEM}";
    plan.countLog = "Preparando para receber contrato. Total: {QTD}";
    plan.closingLog = "Contratos - Processo Finalizado.";
    return server::runDownload<TListaContratoProduto>(call, vTipo, vInicio, vFim, plan);
}

std::unique_ptr<TListaPagamento> GetListaPagamento(server::Call& call, const std::string&,
                                                   const std::string& vCd_Operador, const std::string& vTipo,
                                                   int vInicio, int vFim) {
    checkOperatorCode(vCd_Operador);
    // The operator's default company: types of no company or of this one are offered.
    db::Value empresa;
    // This is a separate query that runs before the download. When it returns no row, empresa
    // keeps its default-constructed Value.
    if (const db::Query q = call.query(sales::sql::comercial_empresa_operador, {db::Value::text(vCd_Operador)});
        !q.empty())
        empresa = q.value(0, "ID");
    server::DownloadPlan<TPagamento> plan;
    plan.statement = sales::sql::comercial_pagamentos;
    // The company value is bound twice, after the operator code; the statement takes three
    // parameters in this order.
    plan.params = {db::Value::text(vCd_Operador), empresa, empresa};
    plan.filterColumn = "DS_FORMA_PAGTO";
    plan.fields = kPagamento;
    plan.rowLog = "Obtendo Pagamento - Cliente: {CD_CLIENTE} - Forma: {DS_FORMA_PAGTO} - Tipo: {DS_TIPO_PAGTO}";
    plan.countLog = "Preparando para receber pagamento. Total: {QTD}";
    plan.closingLog = "Pagamentos - Processo Finalizado.";
    return server::runDownload<TListaPagamento>(call, vTipo, vInicio, vFim, plan);
}

// vData is only used in the log line. The operator parameter is unnamed and ignored, so any
// operator gets the same reasons.
std::unique_ptr<TListaStatusCancela> GetListaStatusCancela(server::Call& call, const std::string& vData,
                                                           const std::string&, const std::string& vTipo, int vInicio,
                                                           int vFim) {
    // Logged before the plan is built, so the line appears even when the download itself fails.
    call.log("Inicializando status cancela - Data: " + vData);
    server::DownloadPlan<TStatusCancela> plan;
    // This statement needs no parameters, so plan.params stays empty.
    plan.statement = sales::sql::comercial_status_cancela;
    plan.filterColumn = "CD_MOTIVO";
    plan.fields = kStatus;
    plan.rowLog = "Obtendo status de cancelamento: {DS_MOTIVO}";
    plan.countLog = "Preparando para receber status de cancelamento. Total: {QTD}";
    plan.closingLog = "Status de cancelamento - Processo Finalizado.";
    return server::runDownload<TListaStatusCancela>(call, vTipo, vInicio, vFim, plan);
}

}  // namespace syncservice::methods
