// Order history: the recent documents of the operator's customers with their items
// (GetListaHistorico_Pedido), and the items of the listed counter sales and budgets still to
// deliver or returned (GetListaHistorico_Itens). The documents listed last stay in the session
// (CDSPedidos) for the second call.
#include "methods/sales/historico.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/regional.h"
#include "methods/sales/sql.h"
#include "server/download_frame.h"

namespace syncservice::methods {
namespace {

using db::Value;
using server::FieldColumn;
using server::ChosenStatement;
using transfer::THistorico_Itens;
using transfer::THistorico_Itens_Produto;
using transfer::THistorico_Pedido;
using transfer::THistorico_Pedido_Itens;

// Document kinds as the TIPO column spells them. itemStatement and pendingStatement compare
// against these exact texts, accents included.
constexpr std::string_view kVenda = "Venda balcão";
constexpr std::string_view kOrcamento = "Orçamento";
constexpr std::string_view kCotacao = "Cotação";

// Money text ("#,##0.00"); NULL reads as 0.
std::string money(const Value& v) { return regional::formatFixed(v.asDouble().value_or(0), 2, true); }

// History fields. The four amounts go through money, so a NULL amount is sent as a formatted zero
// instead of an empty value.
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
    {&THistorico_Pedido::FValor, "VALOR", &money},
    {&THistorico_Pedido::FVl_Devolucao, "VL_DEVOLUCAO", &money},
    {&THistorico_Pedido::FVl_Conferido, "VL_CONFERIDO", &money},
    {&THistorico_Pedido::FVl_Produto, "VL_PRODUTO", &money},
};

// Item fields. Unit and total values are formatted as money; quantities are passed as read.
constexpr FieldColumn<THistorico_Pedido_Itens> kItem[] = {
    {&THistorico_Pedido_Itens::FCd_Produto, "CD_PRODUTO"},
    {&THistorico_Pedido_Itens::FNo_Produto, "NO_PRODUTO"},
    {&THistorico_Pedido_Itens::FQuantidade, "QUANTIDADE"},
    {&THistorico_Pedido_Itens::FValor_Unitario, "VL_UNITARIO", &money},
    {&THistorico_Pedido_Itens::FValor_Total, "VL_TOTAL", &money},
    {&THistorico_Pedido_Itens::FQtd_Devolucao, "QTD_DEVOLUCAO"},
};

// The items of a history document: its own items while it is not invoiced; once invoiced, the
// invoice's items (or, under the delivery integration, the items its delivery carried) with its
// returns. An invoiced quotation under the delivery integration has no delivered items of its
// own: it lists its quotation items, as a quotation not invoiced does.
constexpr std::string_view kDocument = "CODIGO";
// The key lists come in pairs for ChosenStatement: CODIGO goes with CHAVE.
constexpr std::string_view kDocumentKey = "CHAVE";
// The invoice forms add NR_NOTA to CODIGO and NOTA to CHAVE.
constexpr std::string_view kInvoice = "CODIGO,NR_NOTA";
constexpr std::string_view kInvoiceKey = "CHAVE,NOTA";

// Positions in kItemStatements. The enumerator order must match that array's entry order, because
// itemStatement returns these values as indexes.
enum ItemStatement : std::size_t {
    kItensCotacao,
    kItensOrcamento,
    kItensVenda,
    kNotaCotacao,
    kNotaOrcamento,
    kNotaVenda,
    kEntregaOrcamento,
    kEntregaVenda,
};
// Eight statements: three for a document's own items, three for invoice items, and two for
// delivered items. The first three use only the document key; the other five also use the invoice
// number.
constexpr ChosenStatement kItemStatements[] = {
    {sales::sql::historico_itens_cotacao, kDocument, kDocumentKey},
    {sales::sql::historico_itens_orcamento, kDocument, kDocumentKey},
    {sales::sql::historico_itens_venda, kDocument, kDocumentKey},
    {sales::sql::historico_itens_nota_cotacao, kInvoice, kInvoiceKey},
    {sales::sql::historico_itens_nota_orcamento, kInvoice, kInvoiceKey},
    {sales::sql::historico_itens_nota_venda, kInvoice, kInvoiceKey},
    {sales::sql::historico_itens_entrega_orcamento, kInvoice, kInvoiceKey},
    {sales::sql::historico_itens_entrega_venda, kInvoice, kInvoiceKey},
};

// The statement of a history row's items (the history lists these three kinds only).
std::optional<std::size_t> itemStatement(const db::Query& rows, std::size_t row, bool integracao) {
    const std::string tipo = rows.text(row, "TIPO");
    const bool venda = tipo == kVenda, orcamento = tipo == kOrcamento, cotacao = tipo == kCotacao;
    // Any other TIPO yields no statement, so that history row gets no nested items.
    if (!venda && !orcamento && !cotacao) return std::nullopt;
    // A NULL, zero or negative NR_NOTA counts as not invoiced.
    const bool invoiced = rows.value(row, "NR_NOTA").asInteger().value_or(0) > 0;
    // Example: an invoiced Cotação with integracao true lands here and gets kItensCotacao, like an
    // uninvoiced one.
    if (!invoiced || (integracao && cotacao))
        return cotacao ? kItensCotacao : orcamento ? kItensOrcamento : kItensVenda;
    // With the integration on, an invoiced Venda balcão maps to kEntregaVenda and an invoiced
    // Orçamento to kEntregaOrcamento. Quotations never reach this line with integracao true.
    if (integracao) return venda ? kEntregaVenda : kEntregaOrcamento;
    // Without the integration, the invoice statements are used: for example, an invoiced Orçamento
    // gets kNotaOrcamento.
    return cotacao ? kNotaCotacao : orcamento ? kNotaOrcamento : kNotaVenda;
}

// The pending items of a listed counter sale or budget.
constexpr FieldColumn<THistorico_Itens> kListado[] = {
    {&THistorico_Itens::FCodigo, "CODIGO"},
    {&THistorico_Itens::FTipo, "TIPO"},
    {&THistorico_Itens::FCd_Cliente, "CD_CLIENTE"},
};

// Pending-item fields. Only the unit value is formatted as money; the quantities to deliver and
// returned are passed as read.
constexpr FieldColumn<THistorico_Itens_Produto> kPendente[] = {
    {&THistorico_Itens_Produto::FCd_Produto, "CD_PRODUTO"},
    {&THistorico_Itens_Produto::FCd_Produto_Original, "CD_PRODUTO_ORIGINAL"},
    {&THistorico_Itens_Produto::FNo_Produto, "NO_PRODUTO"},
    {&THistorico_Itens_Produto::FQuantidade, "QUANTIDADE"},
    {&THistorico_Itens_Produto::FQtd_Entregar, "QTD_ENTREGAR"},
    {&THistorico_Itens_Produto::FQtd_Devolucao, "QTD_DEVOLUCAO"},
    {&THistorico_Itens_Produto::FVl_Unitario, "VL_UNITARIO", &money},
};

// Budgets are matched on code and sequence; counter sales on the code alone (kDocument).
constexpr std::string_view kBudget = "CODIGO,SEQUENCIA";
constexpr std::string_view kBudgetKey = "CHAVE,SEQUENCIA_CHAVE";
// Position 0 is the budget statement and position 1 the counter-sale statement. pendingStatement
// returns these positions as literals.
constexpr ChosenStatement kPendingStatements[] = {
    {sales::sql::historico_pendentes_orcamento, kBudget, kBudgetKey},
    {sales::sql::historico_pendentes_venda, kDocument, kDocumentKey},
};

std::optional<std::size_t> pendingStatement(const db::Query& rows, std::size_t row) {
    const std::string tipo = rows.text(row, "TIPO");
    // The literals 0 and 1 follow kPendingStatements' order; reordering that array means changing
    // these returns.
    if (tipo == kOrcamento) return 0;
    if (tipo == kVenda) return 1;
    return std::nullopt;  // no items
}

// Yields 0 when asInteger gives no value, as for NULL.
std::int64_t integer(const db::Query& q, std::size_t row, std::string_view column) {
    return q.value(row, column).asInteger().value_or(0);
}

}  // namespace

std::unique_ptr<transfer::TListaHistorico_Pedido> GetListaHistorico_Pedido(
    server::Call& call, const std::string&, const std::string& vCd_Operador, const std::string& vCd_Cliente,
    const std::string& vTipo, int vInicio, int vFim) {
    // Only the exact text "S" turns the integration on. The flag is captured by value in the item
    // selector below.
    const bool integracao = call.parameter("AO_UTILIZA_INTEGRACAO_KORDU") == "S";
    // Every call replaces the session's list of history documents, a count too.
    auto& listed = call.module().listedOrders();
    // Cleared before the download starts, so the previous call's documents are gone even if this
    // download throws.
    listed.clear();

    // Both the empty string and the literal text "null" mean every customer.
    const bool allCustomers = vCd_Cliente.empty() || vCd_Cliente == "null";
    server::DownloadPlan<THistorico_Pedido> plan;
    plan.statement = sales::sql::historico_pedidos;
    // The statement has five parts that each take the same three parameters: operator, customer
    // (NULL for all), and the flag S or N. That makes 15 values in all.
    for (int member = 0; member < 5; ++member) {
        plan.params.push_back(Value::text(vCd_Operador));
        plan.params.push_back(allCustomers ? Value::null() : Value::text(vCd_Cliente));
        plan.params.push_back(Value::text(allCustomers ? "S" : "N"));
    }
    plan.filterColumn = "LINHA";
    // An SQL condition added to the filter: rows whose VL_PRODUTO or VALOR is not positive are not
    // listed.
    plan.extraFilter = " AND X.VL_PRODUTO > 0 AND X.VALOR > 0";
    plan.rowColumn = "LINHA_SYNC";
    plan.fields = kPedido;
    plan.rowLog = "Obtendo histórico de pedido: {TIPO} - {CODIGO}";
    plan.countLog = "Preparando para receber histórico. Total: {QTD}";
    plan.closingLog = "Historico de pedidos - Processo Finalizado.";
    // Runs for each row sent and records the document in the session list. A row whose CODIGO and
    // TIPO are already listed is skipped. SEQUENCIA is not compared, so the first sequence seen is
    // the one kept.
    plan.perRow = [&listed](THistorico_Pedido&, const db::Query& rows, std::size_t row) {
        server::TPedidoListado document;
        document.TIPO = rows.text(row, "TIPO");
        document.CODIGO = integer(rows, row, "CODIGO");
        document.SEQUENCIA = integer(rows, row, "SEQUENCIA");
        document.CD_CLIENTE = integer(rows, row, "CD_CLIENTE");
        const bool known = std::any_of(listed.begin(), listed.end(), [&](const auto& p) {
            return p.CODIGO == document.CODIGO && p.TIPO == document.TIPO;
        });
        if (!known) listed.push_back(std::move(document));
    };
    // The item statement is chosen per row: the lambda passes integracao to itemStatement, and its
    // result indexes kItemStatements.
    plan.nestedLists = {server::ChosenNestedList<THistorico_Pedido, THistorico_Pedido_Itens>{
        kItemStatements,
        [integracao](const db::Query& rows, std::size_t row) { return itemStatement(rows, row, integracao); },
        &THistorico_Pedido::FHistorico_Pedido_Itens, kItem}};
    return server::runDownload<transfer::TListaHistorico_Pedido>(call, vTipo, vInicio, vFim, plan);
}

std::unique_ptr<transfer::TListaHistorico_Itens> GetListaHistorico_Itens(server::Call& call,
                                                                         const std::string&, const std::string&,
                                                                         const std::string&) {
    // The listed documents but the quotations, as rows.
    std::vector<Value> cells;
    // Each non-quotation document adds four cells in the order TIPO, CODIGO, SEQUENCIA,
    // CD_CLIENTE, matching the column names below. Two such documents give 8 cells.
    for (const auto& p : call.module().listedOrders())
        if (p.TIPO != kCotacao)
            cells.insert(cells.end(), {Value::text(p.TIPO), Value::integer(p.CODIGO), Value::integer(p.SEQUENCIA),
                                       Value::integer(p.CD_CLIENTE)});
    server::DownloadPlan<THistorico_Itens> plan;
    // Plain framing with no statement: the rows come from the session list, not from a database
    // query.
    plan.framing = server::Framing::Plain;
    // cells is captured by reference and moved into the detached query, so a second run of this
    // lambda would get the moved-from vector.
    plan.rows = [&cells](db::Connection& conn) {
        return db::Query::detached(conn, {"TIPO", "CODIGO", "SEQUENCIA", "CD_CLIENTE"}, std::move(cells));
    };
    plan.fields = kListado;
    plan.rowLog = "Tipo: {TIPO} - Código: {CODIGO}";
    plan.closingLog = "Atualização de histórico de itens de pedido - Processo Finalizado.";
    plan.nestedLists = {server::ChosenNestedList<THistorico_Itens, THistorico_Itens_Produto>{
        kPendingStatements, &pendingStatement, &THistorico_Itens::FHistorico_Itens_Produto, kPendente}};
    // No mode or range applies here: an empty type and 0, 0 are passed.
    return server::runDownload<transfer::TListaHistorico_Itens>(call, "", 0, 0, plan);
}

}  // namespace syncservice::methods
