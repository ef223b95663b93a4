// Order upload (SincronizarPedido) and cancellation (CancelaPedido): the sales documents a
// representative prepared on the device become ERP documents through the ERP's own order
// procedures; the service then recalculates the header totals itself.
#include "methods/sales/pedido.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/regional.h"
#include "methods/sales/sql.h"
#include "server/upload_frame.h"
#include "transfer/utPedido.h"

namespace syncservice::methods {
namespace {

using db::Value;
using transfer::TItensPedido;
using transfer::TItensPedidoServico;
using transfer::TPedido;

// What differs between the four document kinds.
struct Kind {
    // The one-letter code the device sends in FTipo_Pedido; kindOf matches it exactly.
    std::string_view letter;
    std::string_view name;   // in log lines and in the description sent to the ERP
    std::string_view grid;   // surcharge grid
    // Tax groups passed to P_CALCULA_IMPOSTO, one call each, in this order. Counter sales have one
    // group; the other kinds have two.
    std::initializer_list<std::string_view> taxes;
    server::NamedStatement paymentUpdate;  // update path, status other than "E"
    std::string_view paymentLog;
    // Query for the document's payment data, read before due dates are generated.
    server::NamedStatement scheduleLookup;
};

// The four accepted kinds: C, S, V and O. Each kind's statements and texts must stay in the same
// entry.
const Kind kKinds[] = {
    {"C", "Cotação", "COTACAO", {"COTACAO-P", "COTACAO-S"}, sales::sql::pedido_pagamento_cotacao,
     "Atualizando forma e tipo de pagamento da cotação: ", sales::sql::pedido_vencimento_cotacao},
    {"S", "Ctrl. Serviço", "COTACAO_NEW", {"COTACAO_NEW-P", "COTACAO_NEW-S"}, sales::sql::pedido_pagamento_ctrl_servico,
     "Atualizando forma e tipo de pagamento do ctrl. Serviço: ", sales::sql::pedido_vencimento_ctrl_servico},
    {"V", "Venda Balcão", "VENDA_BALCAO", {"VENDAS BALCAO"}, sales::sql::pedido_pagamento_venda,
     "Atualizando forma e tipo de pagamento da venda: ", sales::sql::pedido_vencimento_venda},
    {"O", "Orçamento", "ORCAMENTO", {"ORCAMENTO-P", "ORCAMENTO-S"}, sales::sql::pedido_pagamento_orcamento,
     "Atualizando forma e tipo de pagamento do orçamento: ", sales::sql::pedido_vencimento_orcamento},
};

// Linear search over kKinds. Any other letter, including the empty one, gives nullptr.
const Kind* kindOf(std::string_view letter) {
    for (const auto& k : kKinds)
        if (k.letter == letter) return &k;
    return nullptr;
}

// Limits echoed input to 64 characters in error messages.
std::string cut(std::string_view text) { return std::string(text.substr(0, 64)); }

// A document code as the ERP keeps it: a whole number (64 bits).
std::int64_t documentCode(std::string_view text) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Empty text, a parse error (an out-of-range value included) or trailing characters all throw.
    // "-5" is accepted; "12x" and " 12" are rejected.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw std::runtime_error("'" + cut(text) + "' is not a valid document code");
    return v;
}

// FVl_Total: every '.' read as the decimal comma.
Value totalValue(const std::string& text) {
    // An empty total is sent as the integer 0, without parsing.
    if (text.empty()) return Value::integer(0);
    std::string comma = text;
    // Example: "12.50" becomes "12,50" before regional::parseDecimal reads it.
    for (auto& c : comma)
        if (c == '.') c = ',';
    const auto v = regional::parseDecimal(comma);
    // Text that does not parse, infinity and NaN all throw and echo at most 64 characters.
    if (!v || !std::isfinite(*v)) throw std::runtime_error("'" + cut(text) + "' is not a valid floating point value");
    return Value::floating(*v);
}

// A contract code "0" means no contract.
Value contract(const std::string& code) { return code == "0" ? Value::null() : Value::text(code); }

// The eight procedures of one upload, prepared (their parameter lists read) before the list is
// read.
struct Procedures {
    // Eight procedures, all bound to one connection. grade is named without a package.
    db::StoredProc geraPedido, geraItens, geraServico, calculaImposto, excluiItens, geraVencimento, grade, encerra;

    // Construction only names each procedure; prepare reads their parameter lists.
    explicit Procedures(db::Connection& c)
        : geraPedido(c, "PCK_GESTAO_WEB", "P_GERA_PEDIDO"),
          geraItens(c, "PCK_GESTAO_WEB", "P_GERA_ITENS_PEDIDO"),
          geraServico(c, "PCK_GESTAO_WEB", "P_GERA_ITENS_SERVICO"),
          calculaImposto(c, "PCK_FISCAL", "P_CALCULA_IMPOSTO"),
          excluiItens(c, "PCK_GESTAO_WEB", "P_EXCLUI_ITENS_PEDIDO"),
          geraVencimento(c, "PCK_FINANCEIRO", "P_GERA_VENCIMENTO"),
          grade(c, "", "P_ATUALIZA_GRADE_ACRESCIMO"),
          encerra(c, "PCK_GESTAO_WEB", "P_ENCERRA_PEDIDO") {}

    // Must run before any execute. PedidoUpload::prepare forwards here, and SincronizarPedido
    // calls it through the plan's prepare step.
    void prepare() {
        for (db::StoredProc* p : {&geraPedido, &geraItens, &geraServico, &calculaImposto, &excluiItens,
                                  &geraVencimento, &grade, &encerra})
            p->prepare();
    }
};

// Reads row 0 only; a NULL value gives 0.
double number(const db::Query& q, std::string_view column) { return q.value(0, column).asDouble().value_or(0); }

// round2: to cents, a tie to the even cent.
double round2(double x) { return std::nearbyint(x / 0.01) * 0.01; }

// One upload call: its procedures and working values.
class PedidoUpload {
public:
    // procs_ is built from the call's connection here but stays unprepared until prepare() runs.
    explicit PedidoUpload(server::Call& call) : call_(call), procs_(call.connection()) {}

    void prepare() { procs_.prepare(); }

    // Processes one document; false when the ERP refused to create it.
    bool document(const TPedido& p, std::int64_t& vCodigoRetorno);

    // Kind name and code of the most recent document. They are overwritten for each document and
    // used in the commit log line.
    const std::string& name() const { return name_; }
    const std::string& code() const { return code_; }

private:
    // Company of the given operator, as the first text of the company query.
    std::string companyId(const std::string& operador);
    void confirmQuotation(const TPedido& p, std::int64_t code);

    server::Call& call_;
    Procedures procs_;
    std::string name_;  // display name of the current document kind
    std::string code_;  // code of the current document, as text
};

// Returns the first text the company query yields. The value is passed as the company to order
// generation, the surcharge grid and the tax calls.
std::string PedidoUpload::companyId(const std::string& operador) {
    return call_.firstText(sales::sql::pedido_empresa_operador, {Value::text(operador)});
}

void PedidoUpload::confirmQuotation(const TPedido& p, std::int64_t code) {
    // Writes the device's payment form and type onto the quotation before the notice is sent.
    call_.execute(sales::sql::pedido_confirma_cotacao,
                  {Value::text(p.FCd_Forma_Pagto), Value::text(p.FCd_Tipo_Pagto), Value::integer(code)});
    call_.log("Atualizando status da cotação: " + code_);
    // The notice procedure is built and prepared on each confirmation; it is not one of the eight
    // in Procedures.
    db::StoredProc aviso(call_.connection(), "PCK_MOBILE", "P_ENVIA_MENSAGEM_AVISO_MOBILE");
    aviso.prepare();
    // Passes the quotation code, operator, message text, the letter C, a fixed name and the
    // customer, in slots 0 to 5.
    aviso.execute({{0, Value::text(code_)},
                 {1, Value::text(p.FCd_Operador)},
                 {2, Value::text("A PROPOSTA número " + code_ + " se tornou um PEDIDO e foi enviado via ORLA Mobile")},
                 {3, Value::text("C")},
                 {4, Value::text("CD_OPERADOR_MOBILE_AVISO")},
                 {5, Value::text(p.FCd_Cliente)}});
}

bool PedidoUpload::document(const TPedido& p, std::int64_t& vCodigoRetorno) {
    // Only the four kinds the ERP knows: anything else fails the upload before it touches the ERP.
    const Kind* kind = kindOf(p.FTipo_Pedido);
    if (!kind) throw std::runtime_error("Tipo de pedido inválido: '" + cut(p.FTipo_Pedido) + "'");
    // name_ is set before anything can fail, so every later log line and the commit line name this
    // kind.
    name_ = std::string(kind->name);
    const Value tipo = Value::text(p.FTipo_Pedido);
    // Looked up for every document, the updated ones too.
    const std::string id = companyId(p.FCd_Operador);

    std::int64_t code = 0;
    // A code sent by the device means the document already exists and is updated. An empty code
    // creates a new document through P_GERA_PEDIDO.
    if (!p.FCodigo_Gestao.empty()) {
        code = documentCode(p.FCodigo_Gestao);
        code_ = p.FCodigo_Gestao;  // the code as the device sent it, in the log lines and the notice
        call_.log("Atualizando " + name_ + ": " + code_);
        // On update, status E confirms a quotation and changes no header for the other kinds. Any
        // other status rewrites the payment form and type.
        if (p.FStatus == "E") {
            if (kind->letter == "C") confirmQuotation(p, code);
        } else {
            call_.log(std::string(kind->paymentLog) + code_);
            call_.execute(kind->paymentUpdate,
                          {Value::text(p.FCd_Forma_Pagto), Value::text(p.FCd_Tipo_Pagto), Value::integer(code)});
        }
    } else {
        // Description: the kind name, the fixed text, then the remark after " - " when one is
        // present.
        const std::string descricao = name_ + " realizada pelo ORLA Mobile" +
                                      (p.FObservacao.empty() ? std::string() : " - " + p.FObservacao);
        // Input slots skip 13, 14, 18, 23 and 25 to 27; 13 and 14 are read back afterwards. Slot
        // 16 is M when the status is E and R otherwise.
        procs_.geraPedido.execute({{0, tipo},
                                 {1, Value::text(p.FCd_Cliente)},
                                 {2, Value::text(descricao)},
                                 {3, Value::text(id)},
                                 {4, totalValue(p.FVl_Total)},
                                 {5, Value::integer(0)},
                                 {6, Value::integer(0)},
                                 {7, Value::integer(0)},
                                 {8, Value::text("")},
                                 {9, Value::integer(0)},
                                 {10, Value::text("")},
                                 {11, Value::text(p.FCd_Forma_Pagto)},
                                 {12, Value::text("")},
                                 {15, Value::text("0")},
                                 {16, Value::text(p.FStatus == "E" ? "M" : "R")},
                                 {17, Value::text(p.FCd_Operador)},
                                 {19, Value::text(p.FDinamico_Cliente)},
                                 {20, Value::text(p.FDinamico1)},
                                 {21, Value::text(p.FDinamico2)},
                                 {22, Value::text(p.FCd_Tipo_Pagto)},
                                 {24, Value::text(p.FCd_Estoque)},
                                 {28, Value::text(p.FNr_Documento_Financeiro)}});
        // A non-empty error text means the ERP refused the document. The method returns false
        // before touching items, taxes or totals.
        const std::string erro = procs_.geraPedido.get(14).asText();
        // code_ is read before the error check, so on refusal it holds whatever slot 13 returned.
        code_ = procs_.geraPedido.get(13).asText();
        if (!erro.empty()) {
            call_.log("Erro ao gerar " + name_ + ": " + erro);
            return false;
        }
        call_.log("Gerando " + name_ + ": " + code_);
        // The code the ERP returns must parse as a whole number, or documentCode throws.
        code = documentCode(code_);
    }
    const Value codigo = Value::integer(code);

    // On update, the existing items are deleted first, so the device's items replace them instead
    // of being added.
    if (!p.FCodigo_Gestao.empty()) procs_.excluiItens.execute({{0, tipo}, {1, codigo}, {2, Value::integer(0)}});

    // Each product item is generated in turn. An item the ERP rejects is only logged, and the loop
    // goes on with the next one.
    for (const TItensPedido& item : p.FItensPedido) {
        procs_.geraItens.execute({{0, tipo},
                                {1, codigo},
                                {2, Value::text(item.FCd_Produto)},
                                {3, server::deviceNumber(item.FQtd_Produto)},
                                {4, server::deviceNumber(item.FVl_Unitario)},
                                {5, Value::integer(0)},
                                {6, Value::integer(0)},
                                {7, Value::integer(0)},
                                {8, Value::integer(0)},
                                {10, Value::text("M")},
                                {11, contract(item.FCd_Contrato)},
                                {12, Value::text(item.FNreg_Escalonado)},
                                {13, server::deviceNumber(item.FVl_Unitario_Escalonado)},
                                {14, Value::text(item.FObservacao)},
                                {15, Value::text(item.FTp_Contrato)}});
        // Slot 9 carries the item's error text; an empty text means the item was inserted.
        const std::string erro = procs_.geraItens.get(9).asText();
        if (!erro.empty()) call_.log("Erro ao inserir produto : " + item.FCd_Produto + " - " + erro);
    }

    // Service items follow the same rule: an error is logged and does not stop the document.
    for (const TItensPedidoServico& item : p.FItensPedidoServico) {
        procs_.geraServico.execute({{0, tipo},
                                  {1, codigo},
                                  {2, Value::text(item.FCd_Servico)},
                                  {3, server::deviceNumber(item.FQtd_Servico)},
                                  {4, server::deviceNumber(item.FVl_Unitario)},
                                  {5, contract(item.FCd_Contrato)},
                                  {6, Value::text(item.FObservacao)},
                                  {7, Value::text(item.FTp_Contrato)}});
        const std::string erro = procs_.geraServico.get(7).asText();
        if (!erro.empty()) call_.log("Erro ao inserir serviço : " + item.FCd_Servico + " - " + erro);
    }

    // The surcharge grid is updated for the kind's grid name once all items exist.
    procs_.grade.execute({{0, codigo}, {1, Value::integer(0)}, {2, Value::text(std::string(kind->grid))}, {3, Value::text(id)}});

    // Taxes are computed once per group of the kind, after the items and grid.
    for (std::string_view tax : kind->taxes)
        procs_.calculaImposto.execute({{0, Value::text(std::string(tax))}, {1, codigo}, {2, Value::integer(0)}, {3, Value::text(id)}});
    // The return code is set before totals and due dates. SincronizarPedido resets it to 0 when
    // the upload fails.
    vCodigoRetorno = code;

    // Recalculates the header totals. For kind S this returns without change, because
    // AtualizaValoresTabelas handles only C, V and O.
    AtualizaValoresTabelas(call_, p.FTipo_Pedido, code);

    // Due dates are generated only when the kind's schedule query finds a row. Row 0 supplies the
    // form, type, entry date, carrier and freight; a NULL form or type is sent as 0.
    const db::Query pagamento = call_.query(kind->scheduleLookup, {codigo});
    if (!pagamento.empty()) {
        procs_.geraVencimento.execute({{0, Value::integer(pagamento.value(0, "CD_FORMA_PAGTO").asInteger().value_or(0))},
                                     {1, Value::integer(pagamento.value(0, "CD_TIPO_PAGTO").asInteger().value_or(0))},
                                     {2, Value::text(pagamento.text(0, "DT_ENTRADA"))},
                                     {3, Value::text(pagamento.text(0, "CD_TRANSPORTADORA"))},
                                     {4, Value::floating(number(pagamento, "VL_FRETE"))},
                                     {5, codigo},
                                     {6, Value::integer(0)},
                                     {7, tipo}});
    }

    // The document is closed only when the device asks for it and the status is E.
    if (p.FEncerrarPedido == "S" && p.FStatus == "E")
        procs_.encerra.execute({{0, tipo}, {1, codigo}, {2, Value::integer(0)}});
    return true;
}

}  // namespace

// Sets the sign of the freight by collection type: C makes it negative, anything else positive,
// and zero stays 0. For example, ("C", 15) gives -15 and ("X", -15) gives 15.
double VerificaValorFrete(std::string_view tipoColetaRec, double vValor) {
    if (vValor == 0) return 0;
    return tipoColetaRec == "C" ? -std::fabs(vValor) : std::fabs(vValor);
}

// Reads the header, product sums and, except for counter sales, service sums. It then computes the
// net total and writes the totals with the kind's update statement.
void AtualizaValoresTabelas(server::Call& call, std::string_view vTipo, std::int64_t vCodigo) {
    namespace sql = sales::sql;
    const Value codigo = Value::integer(vCodigo);
    struct Source {
        server::NamedStatement header, products, services, update;
        std::string_view what;
    };
    Source s;
    if (vTipo == "C") {
        s = {sql::pedido_cabecalho_cotacao, sql::pedido_total_produto_cotacao, sql::pedido_total_servico_cotacao,
             sql::pedido_totais_cotacao, "Cotação"};
    } else if (vTipo == "V") {
        s = {sql::pedido_cabecalho_venda, sql::pedido_total_produto_vb, {}, sql::pedido_totais_venda, "Venda Balcão"};
    } else if (vTipo == "O") {
        s = {sql::pedido_cabecalho_orcamento, sql::pedido_total_produto_orcamento, sql::pedido_total_servico_orcamento,
             sql::pedido_totais_orcamento, "Orçamento"};
    } else {
        // Any other kind, S included, is left untouched.
        return;
    }
    const db::Query h = call.query(s.header, {codigo});
    // A missing header throws, naming the kind and the code.
    if (h.empty())
        throw std::runtime_error(std::string(s.what) + " " + std::to_string(vCodigo) +
                                 " não encontrado(a) para atualizar os totais");
    const db::Query p = call.query(s.products, {codigo});
    const double frete = number(h, "VL_FRETE");
    // The discount written back is the header discount plus the product discount.
    const double desconto = number(h, "DESCONTO") + number(p, "DESCONTO");
    // Taxes added and free-zone deductions, in the order they are summed.
    auto taxes = [&](double total) {
        // Example: total 100 with ICMS_SUB 5, IPI 3 and VL_ICMS_ZF 2 gives 100 + 5 + 3 - 2 = 106.
        total = total + number(p, "VL_ICMS_SUB") + number(p, "VL_ICMS_SUB_POBR") + number(p, "VL_ICMS_SUB_RET_POBR") +
                number(p, "VL_IPI");
        return total - number(p, "VL_ICMS_ZF") - number(p, "VL_PIS_ZF") - number(p, "VL_COFINS_ZF");
    };
    // Counter sales: net = round2(taxes(parts with surcharge + freight)). Five values are written:
    // net, gross parts, discount, product surcharge and code; no service columns.
    if (vTipo == "V") {
        const double liquido = round2(taxes(number(p, "PECAS_ACRES") + frete));
        call.execute(s.update, {Value::floating(liquido), Value::floating(number(p, "PECAS_BRUTO")),
                                Value::floating(desconto), Value::floating(number(p, "VL_ACRESCIMO")), codigo});
        return;
    }
    // Quotations and budgets also sum services and the service surcharge.
    const db::Query sv = call.query(s.services, {codigo});
    // A quotation deducts the freight it collects itself; a budget adds it as stored.
    const double freteTermo = vTipo == "C" ? VerificaValorFrete(h.text(0, "TIPO_COLETA_REC"), frete) : frete;
    // Example quotation with no taxes: parts 200, services 50, freight 10 with TIPO_COLETA_REC C
    // (so -10), service surcharge 5 gives 200 + 50 - 10 + 5 = 245.
    const double liquido =
        round2(taxes(number(p, "PECAS_ACRES") + number(sv, "SERVICOS") + freteTermo + number(sv, "VL_ACRESCIMO")));
    // Seven values, in the statement's order: net, gross parts, discount, product surcharge,
    // service surcharge, services, then the code.
    call.execute(s.update, {Value::floating(liquido), Value::floating(number(p, "PECAS_BRUTO")), Value::floating(desconto),
                            Value::floating(number(p, "VL_ACRESCIMO")), Value::floating(number(sv, "VL_ACRESCIMO")),
                            Value::floating(number(sv, "SERVICOS")), codigo});
}

bool SincronizarPedido(server::Call& call, const server::JsonValue& JSONPedido, std::int64_t& vCodigoRetorno) {
    // Stays empty until the frame runs plan.prepare, which constructs the upload and prepares its
    // procedures.
    std::optional<PedidoUpload> upload;
    server::UploadPlan<transfer::TListaPedido> plan;
    plan.method = "SincronizarPedido";
    plan.openingLog = "Criando variáveis para receber pedido do mobile...";
    plan.missingListLog = "Lista Pedido não associada!";
    plan.fromJson = &transfer::JSONToPedido;
    // The procedures are read from the database before the list is.
    plan.prepare = [&] { upload.emplace(call).prepare(); };
    // Reports the kind and code of the last document processed.
    plan.commitLog = [&](const transfer::TListaPedido&) {
        return upload->name() + ": " + upload->code() + " gerada com sucesso !";
    };
    const bool done = server::runUpload(call, JSONPedido, plan, [&](server::UploadContext& ctx, const TPedido& pedido) {
        // All or nothing: a document the ERP refuses fails the whole upload, so that the device
        // sends the same batch again without duplicating the documents that were accepted.
        if (!upload->document(pedido, vCodigoRetorno)) ctx.refuse();
    });
    // A failed upload returns code 0, even when earlier documents had set it.
    if (!done) vCodigoRetorno = 0;
    return done;
}

bool CancelaPedido(server::Call& call, const std::string& vTipo, const std::string& vCodigo, const std::string& vSeq,
                   const std::string& vStatus, const std::string& vOperador, const std::string& vObservacao) {
    // Any std::exception, from prepare or execute, is logged and returned as false instead of
    // propagating.
    try {
        // Built and prepared on each call; it is not shared with uploads.
        db::StoredProc proc(call.connection(), "PCK_GESTAO_WEB", "P_CANCELA_PEDIDO");
        proc.prepare();
        // The remark comes before the operator.
        proc.execute({{0, Value::text(vTipo)},
                      {1, Value::text(vCodigo)},
                      {2, Value::text(vSeq)},
                      {3, Value::text(vStatus)},
                      {4, Value::text(vObservacao)},
                      {5, Value::text(vOperador)}});
        // NULL (or the empty text, which the ERP reads as NULL) is success.
        const std::string erro = proc.get(6).asText();
        // Only the success path logs the type and code of the cancelled document.
        if (erro.empty()) {
            call.log("Cancelando pedido: Tipo: " + vTipo + " - Código: " + vCodigo);
            return true;
        }
        call.log("Erro: CancelaPedido - " + erro);
        return false;
    } catch (const std::exception& e) {
        call.log(std::string("Erro: CancelaPedido - ") + e.what());
        return false;
    }
}

}  // namespace syncservice::methods
