/*
 * Builds what the carriers' drivers download. Each Get function fills a server::DownloadPlan with
 * a statement, the carrier code as its parameter where one is used, a filter column, a
 * column-to-field table and log texts, then hands it to server::runDownload. The NestedList
 * constants describe child rows joined to their parent by a key column. GetListaLogistica nests
 * items and volumes, with each volume's contents under it, and marks the page's deliveries as sent
 * afterwards. RetornaSQLItensLogistica returns statement text rather than rows: it swaps in the
 * item view for the sale type with itemView, then writes its values in as quoted literals with
 * quoteMarkers.
 */
#include <stdexcept>
#include <vector>

#include "methods/logistics/logistica.h"
#include "methods/logistics/sql.h"
#include "methods/sales/cliente.h"
#include "server/download_frame.h"
#include "server/sql_text.h"

namespace syncservice::methods {
namespace {

using server::FieldColumn;
using namespace transfer;

// Each entry pairs a field of the transfer type with the result column it is read from; the other
// tables below follow the same pattern.
constexpr FieldColumn<TTransportadora> kTransportadora[] = {
    {&TTransportadora::FCd_Transportadora, "CD_TRANSPORTADORA"},
    {&TTransportadora::FNo_Transportadora, "NO_TRANSPORTADORA"},
    {&TTransportadora::FNo_Abreviado, "ABREVIADO_MOBILE"},
    {&TTransportadora::FSenha, "SENHA_MOBILE"},
    {&TTransportadora::FPermite_Designar, "AO_PERMITE_DESIGNAR"},
};

constexpr FieldColumn<TVeiculoTransportadora> kVeiculo[] = {
    {&TVeiculoTransportadora::FCd_Transportadora, "CD_TRANSPORTADORA"},
    {&TVeiculoTransportadora::FNreg_Veiculo, "NREG_VEICULO"},
    {&TVeiculoTransportadora::FDescricao, "DESCRICAO"},
};

constexpr FieldColumn<TFornecedor> kFornecedor[] = {
    {&TFornecedor::FCd_Fornecedor, "CD_FORNECEDOR"},
    {&TFornecedor::FDs_Fornecedor, "DS_FORNECEDOR"},
    {&TFornecedor::FEndereco, "ENDERECO"},
    {&TFornecedor::FBairro, "BAIRRO"},
    {&TFornecedor::FCEP, "CEP"},
    {&TFornecedor::FCidade, "CIDADE"},
    {&TFornecedor::FEstado, "ESTADO"},
    {&TFornecedor::FTelefone, "TELEFONE"},
    {&TFornecedor::FCelular, "CELULAR"},
};

constexpr FieldColumn<TCliente> kCliente[] = {
    {&TCliente::FCd_Cliente, "CD_CLIENTE"},
    {&TCliente::FNome_Cliente, "NO_CLIENTE"},
    {&TCliente::FApelido, "APELIDO"},
    {&TCliente::FTelefone, "TELEFONE"},
    {&TCliente::FCelular, "CELULAR"},
    {&TCliente::FEmail, "EMAIL"},
};

constexpr FieldColumn<TLogistica> kLogistica[] = {
    {&TLogistica::FCd_Logistica, "CD_LOGISTICA"},
    {&TLogistica::FTipo_Venda, "TIPO_VENDA"},
    {&TLogistica::FNr_Venda, "NR_VENDA"},
    {&TLogistica::FStatus, "STATUS"},
    {&TLogistica::FTipo, "TIPO"},
    {&TLogistica::FCd_Cliente, "CD_CLIENTE"},
    {&TLogistica::FNreg_Endereco, "NREG_ENDERECO"},
    {&TLogistica::FCd_Transportadora, "CD_TRANSPORTADORA"},
    {&TLogistica::FCd_Romaneio, "CD_ROMANEIO"},
    {&TLogistica::FNr_Nota, "NR_NOTA"},
    {&TLogistica::FDt_Designacao, "DT_DESIGNACAO"},
    {&TLogistica::FObs_Designacao, "OBS_DESIG"},
    {&TLogistica::FCd_Retirada, "CD_RETIRADA"},
    {&TLogistica::FCd_Fornecedor, "CD_FORNECEDOR"},
};

// Two quantity columns go to two fields: FQuantidade takes QTD_VOLUME and FQuantidade_Original
// takes QTD, so swapping the names here swaps what the device shows.
constexpr FieldColumn<TItensLogistica> kItem[] = {
    {&TItensLogistica::FNreg_Itens, "NREG_ITENS"},
    {&TItensLogistica::FNreg_Conferencia, "NREG_CONFERENCIA"},
    {&TItensLogistica::FCd_Produto, "CD_PRODUTO"},
    {&TItensLogistica::FNo_Produto, "NO_PRODUTO"},
    {&TItensLogistica::FQuantidade, "QTD_VOLUME"},
    {&TItensLogistica::FQuantidade_Original, "QTD"},
    {&TItensLogistica::FCd_Item_Logistica, "CD_ITEM_LOGISTICA"},
};

constexpr FieldColumn<TVolumeLogistica> kVolume[] = {
    {&TVolumeLogistica::FCd_Volume_Logistica, "CD_VOLUME_LOGISTICA"},
    {&TVolumeLogistica::FNr_Volume, "NR_VOLUME"},
    {&TVolumeLogistica::FCodigo_Barra, "CODIGO_BARRA"},
};

constexpr FieldColumn<TVolumeItensLogistica> kVolumeItem[] = {
    {&TVolumeItensLogistica::FCd_Volume_Itens_Logistica, "CD_VOLUME_ITENS_LOGISTICA"},
    {&TVolumeItensLogistica::FCd_Item_Logistica, "CD_ITEM_LOGISTICA"},
    {&TVolumeItensLogistica::FQuantidade, "QUANTIDADE"},
};

// A delivery's items, joined to it by CD_LOGISTICA as both the parent's key column and the child's
// column.
constexpr server::NestedList<TLogistica, TItensLogistica> kItens{
    logistics::sql::itens_logisticas, "CD_LOGISTICA", "CD_LOGISTICA", &TLogistica::FItensLogistica, kItem};

// The volumes of a delivery, each with its contents.
constexpr server::NestedList<TLogistica, TVolumeLogistica> kVolumes{
    logistics::sql::volumes_logisticas, "CD_LOGISTICA", "CD_LOGISTICA", &TLogistica::FVolumeLogistica, kVolume};
// The third level: contents join each volume by CD_VOLUME_LOGISTICA. They appear only because
// GetListaLogistica lists this constant as the child of kVolumes.
constexpr server::NestedList<TVolumeLogistica, TVolumeItensLogistica> kConteudo{
    logistics::sql::itens_volumes_logisticas, "CD_VOLUME_LOGISTICA", "CD_VOLUME_LOGISTICA",
    &TVolumeLogistica::FVolumeItensLogistica, kVolumeItem};

}  // namespace

// Comparisons are exact and case-sensitive, so "v", "tr" or "TR " fall through to the stock exits'
// view, just as any unknown type does.
std::string_view itemView(std::string_view vTipoVenda) {
    if (vTipoVenda == "V") return "V_DETALHES_VB_LOGISTICA";
    if (vTipoVenda == "O") return "V_DETALHES_ORC_LOGISTICA";
    if (vTipoVenda == "T" || vTipoVenda == "TR") return "V_DETALHES_TRANSF_LOGISTICA";
    return "V_DETALHES_SAIDA_ESTOQUE";
}

// A single pass tracks whether it is inside a quoted literal. A doubled quote inside a literal
// flips the state twice, leaving it unchanged. Example: "A = ? AND B = '?'" with {"O'X"} becomes
// "A = 'O''X' AND B = '?'".
std::string quoteMarkers(std::string_view sql, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(sql.size() + 64);
    auto value = values.begin();
    bool inQuote = false;
    for (char c : sql) {
        // The flip happens before the marker test, so the quote character itself is copied by the
        // branch below.
        if (c == '\'') inQuote = !inQuote;
        if (c != '?' || inQuote) {
            out += c;
            continue;
        }
        // The check happens at the marker, so a shortfall throws before any partial text is
        // returned.
        if (value == values.end()) throw std::logic_error("more markers than values");
        out += '\'';
        for (char v : *value) {
            out += v;
            // Each quote in a value is doubled so it cannot end the literal: "D'AVILA" is written
            // as 'D''AVILA'.
            if (v == '\'') out += '\'';
        }
        out += '\'';
        ++value;
    }
    // Values left over after the last marker are just as much an error as missing ones.
    if (value != values.end()) throw std::logic_error("more values than markers");
    return out;
}

// Takes no statement parameters: the carrier code and date are ignored, so every caller gets the
// same carrier list.
std::unique_ptr<TListaTransportadora> GetListaTransportadora(server::Call& call, const std::string&,
                                                             const std::string&, const std::string& vTipo,
                                                             int vInicio, int vFim) {
    server::DownloadPlan<TTransportadora> plan;
    plan.statement = logistics::sql::transportadoras;
    plan.filterColumn = "CD_TRANSPORTADORA";
    plan.fields = kTransportadora;
    plan.rowLog = "Obtendo Transportadora: {NO_TRANSPORTADORA}";
    plan.countLog = "Preparando para receber transportadora. Total: {QTD}";
    plan.closingLog = "Transportadora - Processo Finalizado.";
    return server::runDownload<TListaTransportadora>(call, vTipo, vInicio, vFim, plan);
}

// The single parameter is the carrier code; the statement must hold exactly one marker for it.
std::unique_ptr<TListaVeiculoTransportadora> GetListaVeiculoTransportadora(server::Call& call,
                                                                           const std::string&,
                                                                           const std::string& vCd_Transportadora,
                                                                           const std::string& vTipo, int vInicio,
                                                                           int vFim) {
    server::DownloadPlan<TVeiculoTransportadora> plan;
    plan.statement = logistics::sql::veiculos_transportadora;
    plan.params = {db::Value::text(vCd_Transportadora)};
    plan.filterColumn = "CD_TRANSPORTADORA";
    plan.fields = kVeiculo;
    plan.rowLog = "Obtendo Veículos da transportadora: {DESCRICAO}";
    plan.countLog = "Preparando para receber Veículos da transportadora. Total: {QTD}";
    plan.closingLog = "Veículos da transportadora - Processo Finalizado.";
    return server::runDownload<TListaVeiculoTransportadora>(call, vTipo, vInicio, vFim, plan);
}

std::unique_ptr<TListaLogistica> GetListaLogistica(server::Call& call, const std::string&,
                                                   const std::string& vCd_Transportadora, const std::string& vTipo,
                                                   int vInicio, int vFim) {
    server::DownloadPlan<TLogistica> plan;
    plan.statement = logistics::sql::logisticas;
    plan.params = {db::Value::text(vCd_Transportadora)};
    plan.filterColumn = "CD_LOGISTICA";
    plan.fields = kLogistica;
    plan.rowLog = "Obtendo logística: {CD_LOGISTICA} - Tipo: {TIPO_VENDA} - Código: {NR_VENDA}";
    plan.countLog = "Preparando para receber logísticas. Total: {QTD}";
    plan.closingLog = "Logística - Processo Finalizado.";
    // kItens and kVolumes are siblings under each delivery, and kConteudo nests one level deeper
    // under each volume.
    plan.nestedLists = {kItens, {kVolumes, {kConteudo}}};
    // The page's deliveries are marked as sent once the page is complete.
    plan.afterDownload = server::KeyedStatement{logistics::sql::marca_enviadas, "CD_LOGISTICA"};
    return server::runDownload<TListaLogistica>(call, vTipo, vInicio, vFim, plan);
}

std::unique_ptr<TListaCliente> GetListaClienteLogistica(server::Call& call, const std::string&,
                                                        const std::string& vCd_Transportadora, const std::string& vTipo,
                                                        int vInicio, int vFim) {
    server::DownloadPlan<TCliente> plan;
    plan.statement = logistics::sql::clientes_logistica;
    plan.params = {db::Value::text(vCd_Transportadora)};
    plan.filterColumn = "CD_CLIENTE";
    plan.fields = kCliente;
    plan.rowLog = "Obtendo Cliente logística: {NO_CLIENTE}";
    plan.countLog = "Preparando para receber clientes. Total: {QTD}";
    plan.closingLog = "Cliente logística - Processo Finalizado.";
    // The addresses level comes from the sales domain's customer code, so changes to it reach this
    // download too.
    plan.nestedLists = {enderecosCliente()};
    return server::runDownload<TListaCliente>(call, vTipo, vInicio, vFim, plan);
}

std::unique_ptr<TListaFornecedor> GetListaFornecedorLogistica(server::Call& call, const std::string&,
                                                              const std::string& vCd_Transportadora,
                                                              const std::string& vTipo, int vInicio, int vFim) {
    server::DownloadPlan<TFornecedor> plan;
    plan.statement = logistics::sql::fornecedores_logistica;
    plan.params = {db::Value::text(vCd_Transportadora)};
    plan.filterColumn = "CD_FORNECEDOR";
    plan.fields = kFornecedor;
    plan.rowLog = "Obtendo fornecedor logística: {DS_FORNECEDOR}";
    plan.countLog = "Preparando para receber fornecedor. Total: {QTD}";
    plan.closingLog = "Fornecedor logística - Processo Finalizado.";
    return server::runDownload<TListaFornecedor>(call, vTipo, vInicio, vFim, plan);
}

}  // namespace syncservice::methods

namespace syncservice::methods {
using namespace server;

// The order of steps matters: the view is swapped in the raw text, the text is rendered for the
// connection's dialect, and only then are markers filled. The rendered text must therefore still
// hold exactly five '?' markers, which take the sale type twice, the delivery code, the sale
// number and the delivery code again; any other count makes quoteMarkers throw std::logic_error.
std::string RetornaSQLItensLogistica(Call& call, const std::string& vCdLogistica, const std::string& vTipoVenda,
                                        const std::string& vNrVenda) {
    std::string text(methods::logistics::sql::itens_logistica);
    // The match needs the surrounding spaces and the alias B, and only the first occurrence is
    // replaced. Example: for "O" it becomes " V_DETALHES_ORC_LOGISTICA B "; for an unknown type
    // the same view is written back.
    constexpr std::string_view kStandIn = " V_DETALHES_SAIDA_ESTOQUE B ";
    const auto at = text.find(kStandIn);
    if (at == std::string::npos) throw std::logic_error("item statement without its view");
    text.replace(at, kStandIn.size(), " " + std::string(methods::itemView(vTipoVenda)) + " B ");
    return methods::quoteMarkers(renderSql(text, call.connection().dialect()),
                                 {vTipoVenda, vTipoVenda, vCdLogistica, vNrVenda, vCdLogistica});
}

}  // namespace syncservice::methods
