// Order history: the recent documents of the operator's customers with their items
// (GetListaHistorico_Pedido), and the items of the listed counter sales and budgets still to
// deliver or returned (GetListaHistorico_Itens). The documents listed last stay in the session
// (CDSPedidos) for the second call.
#include "methods/sales/historico.h"

#include <algorithm>
#include <string>

#include "common/regional.h"
#include "methods/sales/sql.h"
#include "server/download_frame.h"
#include "server/sql_text.h"

namespace syncservice::methods {
namespace {

using db::Value;
using server::FieldColumn;
using transfer::THistorico_Itens;
using transfer::THistorico_Itens_Produto;
using transfer::THistorico_Pedido;
using transfer::THistorico_Pedido_Itens;

constexpr std::string_view kVenda = "Venda balcão";
constexpr std::string_view kOrcamento = "Orçamento";
constexpr std::string_view kCotacao = "Cotação";

constexpr FieldColumn<THistorico_Pedido> kPedido[] = {
    {&THistorico_Pedido::FTipo, "TIPO"},
    {&THistorico_Pedido::FCodigo, "CODIGO"},
    {&THistorico_Pedido::FData, "DATA"},
    {&THistorico_Pedido::FCd_Cliente, "CD_CLIENTE"},
    {&THistorico_Pedido::FStatus, "STATUS"},
    {&THistorico_Pedido::FHistorico, "HISTORICO"},
    {&THistorico_Pedido::FNota_Fiscal, "NR_NOTA"},
    {&THistorico_Pedido::FData_NF, "DATA_NF"},
    {&THistorico_Pedido::FNo_Transportadora, "NO_TRANSPORTADORA"},
};

// The column as money text ("#,##0.00"); NULL reads as 0.
std::string money(const db::Query& q, std::size_t row, std::string_view column) {
    return regional::formatFixed(q.value(row, column).asDouble().value_or(0), 2, true);
}

db::Query open(db::Connection& conn, const std::string& statement, const std::vector<Value>& values) {
    db::Query q(conn);
    q.setSql(server::renderSql(statement, conn.dialect()));
    for (const auto& v : values) q.bind(v);
    q.open();
    return q;
}

// The item statement of a history document of kind letter k with the code and invoice given, and
// its values.
std::pair<std::string, std::vector<Value>> itemStatement(char k, const Value& codigo, const Value& nota,
                                                         bool integracao) {
    namespace sql = sales::sql;
    const bool invoiced = nota.asInteger().value_or(0) > 0;
    if (!invoiced || (integracao && k == 'C')) {
        // An invoiced quotation under the delivery integration has no delivered items of its own:
        // it lists its quotation items, as a quotation not invoiced does.
        const std::string_view own = k == 'O' ? sql::historico_itens_orcamento
                                     : k == 'C' ? sql::historico_itens_cotacao
                                                : sql::historico_itens_venda;
        return {std::string(own), {codigo}};
    }
    std::string text;
    std::vector<Value> values;
    if (integracao) {
        text = k == 'V' ? std::string(sql::historico_itens_entrega_venda) : std::string(sql::historico_itens_entrega_orcamento);
        values = {codigo, nota};
    } else {
        text = std::string(sql::historico_itens_nota);
        values = {nota};
    }
    text += " UNION ";
    text += sql::historico_itens_devolucao;
    values.push_back(codigo);
    if (k == 'V') text += " AND D.TIPO = 'V' ";
    if (k == 'O') text += " AND D.TIPO = 'O' ";
    text += " ORDER BY 1, 5";
    return {std::move(text), std::move(values)};
}

void fillItems(db::Connection& conn, THistorico_Pedido& pedido, const db::Query& rows, std::size_t row,
               bool integracao) {
    const std::string tipo = rows.value(row, "TIPO").asText();
    const char k = tipo.empty() ? ' ' : tipo[0];
    const auto [text, values] = itemStatement(k, rows.value(row, "CODIGO"), rows.value(row, "NR_NOTA"), integracao);
    const db::Query q = open(conn, text, values);
    pedido.FHistorico_Pedido_Itens.resize(q.rowCount());
    for (std::size_t i = 0; i < q.rowCount(); ++i) {
        auto& item = pedido.FHistorico_Pedido_Itens[i];
        item.FCd_Produto = q.text(i, "CD_PRODUTO");
        item.FNo_Produto = q.text(i, "NO_PRODUTO");
        item.FQuantidade = q.text(i, "QUANTIDADE");
        item.FValor_Unitario = money(q, i, "VL_UNITARIO");
        item.FValor_Total = money(q, i, "VL_TOTAL");
        item.FQtd_Devolucao = q.text(i, "QTD_DEVOLUCAO");
    }
}

std::int64_t integer(const db::Query& q, std::size_t row, std::string_view column) {
    return q.value(row, column).asInteger().value_or(0);
}

}  // namespace

std::unique_ptr<transfer::TListaHistorico_Pedido> GetListaHistorico_Pedido(
    server::Call& call, const std::string&, const std::string& vCd_Operador, const std::string& vCd_Cliente,
    const std::string& vTipo, int vInicio, int vFim) {
    const bool integracao = call.parameter("AO_UTILIZA_INTEGRACAO_KORDU") == "S";
    // Every call replaces the session's list of history documents, a count too.
    call.module().listedOrders().clear();

    const bool allCustomers = vCd_Cliente.empty() || vCd_Cliente == "null";
    server::DownloadPlan<THistorico_Pedido> plan;
    plan.statement = sales::sql::historico_pedidos;
    for (int member = 0; member < 5; ++member) {
        plan.params.push_back(Value::text(vCd_Operador));
        plan.params.push_back(allCustomers ? Value::null() : Value::text(vCd_Cliente));
        plan.params.push_back(Value::text(allCustomers ? "S" : "N"));
    }
    plan.filterColumn = "LINHA";
    plan.extraFilter = " AND X.VL_PRODUTO > 0 AND X.VALOR > 0";
    plan.rowColumn = "LINHA_SYNC";
    plan.fields = kPedido;
    plan.rowLog = "Obtendo histórico de pedido: {TIPO} - {CODIGO}";
    plan.countLog = "Preparando para receber histórico. Total: {QTD}";
    plan.closingLog = "Historico de pedidos - Processo Finalizado.";
    plan.nested = [&call, integracao](db::Connection& conn, std::span<THistorico_Pedido> page, const db::Query& rows) {
        for (std::size_t row = 0; row < page.size(); ++row) {
            server::TPedidoListado listed;
            listed.TIPO = rows.text(row, "TIPO");
            listed.CODIGO = integer(rows, row, "CODIGO");
            listed.SEQUENCIA = integer(rows, row, "SEQUENCIA");
            listed.CD_CLIENTE = integer(rows, row, "CD_CLIENTE");
            const bool known = std::any_of(call.module().listedOrders().begin(), call.module().listedOrders().end(), [&](const auto& p) {
                return p.CODIGO == listed.CODIGO && p.TIPO == listed.TIPO;
            });
            if (!known) call.module().listedOrders().push_back(std::move(listed));

            auto& pedido = page[row];
            pedido.FValor = money(rows, row, "VALOR");
            pedido.FVl_Devolucao = money(rows, row, "VL_DEVOLUCAO");
            pedido.FVl_Conferido = money(rows, row, "VL_CONFERIDO");
            pedido.FVl_Produto = money(rows, row, "VL_PRODUTO");
            fillItems(conn, pedido, rows, row, integracao);
        }
    };
    return server::runDownload<transfer::TListaHistorico_Pedido>(call, vTipo, vInicio, vFim, plan);
}

std::unique_ptr<transfer::TListaHistorico_Itens> GetListaHistorico_Itens(server::Call& call,
                                                                         const std::string&, const std::string&,
                                                                         const std::string&) {
    std::unique_ptr<transfer::TListaHistorico_Itens> list;
    std::vector<const server::TPedidoListado*> documents;
    for (const auto& p : call.module().listedOrders())
        if (p.TIPO != kCotacao) documents.push_back(&p);
    if (!documents.empty()) {
        db::Connection& conn = call.connection();
        list = std::make_unique<transfer::TListaHistorico_Itens>();
        list->FListaHistorico_Itens.resize(documents.size());
        for (std::size_t i = 0; i < documents.size(); ++i) {
            const auto& doc = *documents[i];
            call.log("Tipo: " + doc.TIPO + " - Código: " + std::to_string(doc.CODIGO));
            THistorico_Itens& itens = list->FListaHistorico_Itens[i];
            itens.FCodigo = std::to_string(doc.CODIGO);
            itens.FTipo = doc.TIPO;
            itens.FCd_Cliente = std::to_string(doc.CD_CLIENTE);
            std::string statement;
            std::vector<Value> values;
            if (doc.TIPO == kOrcamento) {
                statement = sales::sql::historico_pendentes_orcamento;
                values = {Value::integer(doc.CODIGO), Value::integer(doc.SEQUENCIA), Value::integer(doc.CODIGO),
                          Value::integer(doc.SEQUENCIA)};
            } else if (doc.TIPO == kVenda) {
                statement = sales::sql::historico_pendentes_venda;
                values = {Value::integer(doc.CODIGO), Value::integer(doc.CODIGO)};
            } else {
                continue;  // no items
            }
            const db::Query q = open(conn, statement, values);
            itens.FHistorico_Itens_Produto.resize(q.rowCount());
            for (std::size_t r = 0; r < q.rowCount(); ++r) {
                auto& item = itens.FHistorico_Itens_Produto[r];
                item.FCd_Produto = q.text(r, "CD_PRODUTO");
                item.FCd_Produto_Original = q.text(r, "CD_PRODUTO_ORIGINAL");
                item.FNo_Produto = q.text(r, "NO_PRODUTO");
                item.FQuantidade = q.text(r, "QUANTIDADE");
                item.FQtd_Entregar = q.text(r, "QTD_ENTREGAR");
                item.FQtd_Devolucao = q.text(r, "QTD_DEVOLUCAO");
                item.FVl_Unitario = money(q, r, "VL_UNITARIO");
            }
        }
    }
    call.log("Atualização de histórico de itens de pedido - Processo Finalizado.");
    call.log(server::detail::hyphenLine(28));
    return list;
}

}  // namespace syncservice::methods

namespace syncservice::methods {
using namespace server;


}  // namespace syncservice::methods
