// Order upload (SincronizarPedido) and cancellation (CancelaPedido): the sales documents a
// representative prepared on the device become ERP documents through the ERP's own order
// procedures; the service then recalculates the header totals itself.
#include "methods/sales/pedido.h"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

#include "common/regional.h"
#include "methods/sales/sql.h"
#include "server/download_frame.h"
#include "server/sql_text.h"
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
    std::string_view letter;
    std::string_view name;   // in log lines and in the description sent to the ERP
    std::string_view grid;   // surcharge grid
    std::initializer_list<std::string_view> taxes;
    std::string_view paymentUpdate;  // update path, status other than "E"
    std::string_view paymentLog;
    std::string_view scheduleLookup;
};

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

const Kind* kindOf(std::string_view letter) {
    for (const auto& k : kKinds)
        if (k.letter == letter) return &k;
    return nullptr;
}

std::string cut(std::string_view text) { return std::string(text.substr(0, 64)); }

// A document code as the ERP keeps it: a whole number (64 bits).
std::int64_t documentCode(std::string_view text) {
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        throw std::runtime_error("'" + cut(text) + "' is not a valid document code");
    return v;
}

// FVl_Total: every '.' read as the decimal comma.
Value totalValue(const std::string& text) {
    if (text.empty()) return Value::integer(0);
    std::string comma = text;
    for (auto& c : comma)
        if (c == '.') c = ',';
    const auto v = regional::parseDecimal(comma);
    if (!v || !std::isfinite(*v)) throw std::runtime_error("'" + cut(text) + "' is not a valid floating point value");
    return Value::floating(*v);
}

// A contract code "0" means no contract.
Value contract(const std::string& code) { return code == "0" ? Value::null() : Value::text(code); }

// Runs a procedure with the given positions; every other position is passed without a value.
void call(db::StoredProc& proc, std::initializer_list<std::pair<std::size_t, Value>> values) {
    for (std::size_t i = 0; i < proc.params().size(); ++i) proc.set(i, Value::null());
    for (const auto& [pos, v] : values) proc.set(pos, v);
    proc.execute();
}

// The eight procedures of one upload, prepared (their parameter lists read) before the list is
// read.
struct Procedures {
    db::StoredProc geraPedido, geraItens, geraServico, calculaImposto, excluiItens, geraVencimento, grade, encerra;

    explicit Procedures(db::Connection& c)
        : geraPedido(c, "PCK_GESTAO_WEB", "P_GERA_PEDIDO"),
          geraItens(c, "PCK_GESTAO_WEB", "P_GERA_ITENS_PEDIDO"),
          geraServico(c, "PCK_GESTAO_WEB", "P_GERA_ITENS_SERVICO"),
          calculaImposto(c, "PCK_FISCAL", "P_CALCULA_IMPOSTO"),
          excluiItens(c, "PCK_GESTAO_WEB", "P_EXCLUI_ITENS_PEDIDO"),
          geraVencimento(c, "PCK_FINANCEIRO", "P_GERA_VENCIMENTO"),
          grade(c, "", "P_ATUALIZA_GRADE_ACRESCIMO"),
          encerra(c, "PCK_GESTAO_WEB", "P_ENCERRA_PEDIDO") {}

    void prepare() {
        for (db::StoredProc* p : {&geraPedido, &geraItens, &geraServico, &calculaImposto, &excluiItens,
                                  &geraVencimento, &grade, &encerra})
            p->prepare();
    }
};

double number(const db::Query& q, std::string_view column) { return q.value(0, column).asDouble().value_or(0); }

// round2: to cents, a tie to the even cent.
double round2(double x) { return std::nearbyint(x / 0.01) * 0.01; }

// Opens `statement` with one bound value on a new query.
db::Query open(db::Connection& conn, std::string_view statement, std::initializer_list<Value> values) {
    db::Query q(conn);
    q.setSql(server::renderSql(statement, conn.dialect()));
    for (const auto& v : values) q.bind(v);
    q.open();
    return q;
}

void execute(db::Connection& conn, std::string_view statement, std::initializer_list<Value> values) {
    db::Query q(conn);
    q.setSql(server::renderSql(statement, conn.dialect()));
    for (const auto& v : values) q.bind(v);
    q.execute();
}

// One upload call: its connection, procedures and working values.
class PedidoUpload {
public:
    PedidoUpload(server::Call& call, db::Connection& conn) : call_(call), conn_(conn), procs_(conn) {}

    void prepare() { procs_.prepare(); }

    // Processes one document; false when the ERP refused to create it.
    bool document(const TPedido& p, std::int64_t& vCodigoRetorno);

    const std::string& name() const { return name_; }
    const std::string& code() const { return code_; }

private:
    std::string companyId(const std::string& operador);
    void confirmQuotation(const TPedido& p, std::int64_t code);

    server::Call& call_;
    db::Connection& conn_;
    Procedures procs_;
    std::string name_;  // display name of the current document kind
    std::string code_;  // code of the current document, as text
};

std::string PedidoUpload::companyId(const std::string& operador) {
    db::Query q = open(conn_, sales::sql::pedido_empresa_operador, {Value::text(operador)});
    return q.empty() ? std::string() : q.value(0, "ID").asText();
}

void PedidoUpload::confirmQuotation(const TPedido& p, std::int64_t code) {
    execute(conn_, sales::sql::pedido_confirma_cotacao,
            {Value::text(p.FCd_Forma_Pagto), Value::text(p.FCd_Tipo_Pagto), Value::integer(code)});
    call_.log("Atualizando status da cotação: " + code_);
    db::StoredProc aviso(conn_, "PCK_MOBILE", "P_ENVIA_MENSAGEM_AVISO_MOBILE");
    aviso.prepare();
    call(aviso, {{0, Value::text(code_)},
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
    name_ = std::string(kind->name);
    const Value tipo = Value::text(p.FTipo_Pedido);
    // Looked up for every document, the updated ones too.
    const std::string id = companyId(p.FCd_Operador);

    std::int64_t code = 0;
    if (!p.FCodigo_Gestao.empty()) {
        code = documentCode(p.FCodigo_Gestao);
        code_ = p.FCodigo_Gestao;  // the code as the device sent it, in the log lines and the notice
        call_.log("Atualizando " + name_ + ": " + code_);
        if (p.FStatus == "E") {
            if (kind->letter == "C") confirmQuotation(p, code);
        } else {
            call_.log(std::string(kind->paymentLog) + code_);
            execute(conn_, kind->paymentUpdate,
                    {Value::text(p.FCd_Forma_Pagto), Value::text(p.FCd_Tipo_Pagto), Value::integer(code)});
        }
    } else {
        const std::string descricao = name_ + " realizada pelo ORLA Mobile" +
                                      (p.FObservacao.empty() ? std::string() : " - " + p.FObservacao);
        call(procs_.geraPedido, {{0, tipo},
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
        const std::string erro = procs_.geraPedido.get(14).asText();
        code_ = procs_.geraPedido.get(13).asText();
        if (!erro.empty()) {
            call_.log("Erro ao gerar " + name_ + ": " + erro);
            return false;
        }
        call_.log("Gerando " + name_ + ": " + code_);
        code = documentCode(code_);
    }
    const Value codigo = Value::integer(code);

    if (!p.FCodigo_Gestao.empty()) call(procs_.excluiItens, {{0, tipo}, {1, codigo}, {2, Value::integer(0)}});

    for (const TItensPedido& item : p.FItensPedido) {
        call(procs_.geraItens, {{0, tipo},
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
        const std::string erro = procs_.geraItens.get(9).asText();
        if (!erro.empty()) call_.log("Erro ao inserir produto : " + item.FCd_Produto + " - " + erro);
    }

    for (const TItensPedidoServico& item : p.FItensPedidoServico) {
        call(procs_.geraServico, {{0, tipo},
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

    call(procs_.grade, {{0, codigo}, {1, Value::integer(0)}, {2, Value::text(std::string(kind->grid))}, {3, Value::text(id)}});

    for (std::string_view tax : kind->taxes)
        call(procs_.calculaImposto, {{0, Value::text(std::string(tax))}, {1, codigo}, {2, Value::integer(0)}, {3, Value::text(id)}});
    vCodigoRetorno = code;

    AtualizaValoresTabelas(call_, p.FTipo_Pedido, code);

    db::Query pagamento = open(conn_, kind->scheduleLookup, {codigo});
    if (!pagamento.empty()) {
        call(procs_.geraVencimento, {{0, Value::integer(pagamento.value(0, "CD_FORMA_PAGTO").asInteger().value_or(0))},
                                     {1, Value::integer(pagamento.value(0, "CD_TIPO_PAGTO").asInteger().value_or(0))},
                                     {2, Value::text(pagamento.text(0, "DT_ENTRADA"))},
                                     {3, Value::text(pagamento.text(0, "CD_TRANSPORTADORA"))},
                                     {4, Value::floating(number(pagamento, "VL_FRETE"))},
                                     {5, codigo},
                                     {6, Value::integer(0)},
                                     {7, tipo}});
    }

    if (p.FEncerrarPedido == "S" && p.FStatus == "E")
        call(procs_.encerra, {{0, tipo}, {1, codigo}, {2, Value::integer(0)}});
    return true;
}

}  // namespace

double VerificaValorFrete(std::string_view tipoColetaRec, double vValor) {
    if (vValor == 0) return 0;
    return tipoColetaRec == "C" ? -std::fabs(vValor) : std::fabs(vValor);
}

void AtualizaValoresTabelas(server::Call& call, std::string_view vTipo, std::int64_t vCodigo) {
    namespace sql = sales::sql;
    db::Connection& conn = call.connection();
    const Value codigo = Value::integer(vCodigo);
    struct Source {
        std::string_view header, products, services, update, what;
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
        return;
    }
    const db::Query h = open(conn, s.header, {codigo});
    if (h.empty())
        throw std::runtime_error(std::string(s.what) + " " + std::to_string(vCodigo) +
                                 " não encontrado(a) para atualizar os totais");
    const db::Query p = open(conn, s.products, {codigo});
    const double frete = number(h, "VL_FRETE");
    const double desconto = number(h, "DESCONTO") + number(p, "DESCONTO");
    // Taxes added and free-zone deductions, in the order they are summed.
    auto taxes = [&](double total) {
        total = total + number(p, "VL_ICMS_SUB") + number(p, "VL_ICMS_SUB_POBR") + number(p, "VL_ICMS_SUB_RET_POBR") +
                number(p, "VL_IPI");
        return total - number(p, "VL_ICMS_ZF") - number(p, "VL_PIS_ZF") - number(p, "VL_COFINS_ZF");
    };
    if (vTipo == "V") {
        const double liquido = round2(taxes(number(p, "PECAS_ACRES") + frete));
        execute(conn, s.update, {Value::floating(liquido), Value::floating(number(p, "PECAS_BRUTO")),
                                 Value::floating(desconto), Value::floating(number(p, "VL_ACRESCIMO")), codigo});
        return;
    }
    const db::Query sv = open(conn, s.services, {codigo});
    // A quotation deducts the freight it collects itself; a budget adds it as stored.
    const double freteTermo = vTipo == "C" ? VerificaValorFrete(h.text(0, "TIPO_COLETA_REC"), frete) : frete;
    const double liquido =
        round2(taxes(number(p, "PECAS_ACRES") + number(sv, "SERVICOS") + freteTermo + number(sv, "VL_ACRESCIMO")));
    execute(conn, s.update, {Value::floating(liquido), Value::floating(number(p, "PECAS_BRUTO")), Value::floating(desconto),
                             Value::floating(number(p, "VL_ACRESCIMO")), Value::floating(number(sv, "VL_ACRESCIMO")),
                             Value::floating(number(sv, "SERVICOS")), codigo});
}

}  // namespace syncservice::methods

namespace syncservice::methods {
using namespace server;


bool SincronizarPedido(Call& call, const JsonValue& JSONPedido, std::int64_t& vCodigoRetorno) {
    const std::string hyphens = detail::hyphenLine(28);
    std::unique_ptr<methods::PedidoUpload> upload;
    std::unique_ptr<transfer::TListaPedido> list;
    db::Connection* conn = nullptr;
    try {
        conn = &call.connection();
        upload = std::make_unique<methods::PedidoUpload>(call, *conn);
        call.log("Criando variáveis para receber pedido do mobile...");
        upload->prepare();
        list = transfer::JSONToPedido(JSONPedido.text, transfer::ReadLimits::fromSettings(call.context().settings));
    } catch (const std::exception& e) {
        upload.reset();
        call.log(std::string("SincronizarPedido - Erro:") + e.what());
        throw AbortError();
    }
    if (!list) {
        upload.reset();
        call.log("Lista Pedido não associada!");
        return false;
    }

    try {
        conn->startTransaction();
        // All or nothing: a document the ERP refuses fails the whole upload, so that the device
        // sends the same batch again without duplicating the documents that were accepted.
        bool refused = false;
        for (const auto& pedido : list->FListaPedido)
            if (!upload->document(pedido, vCodigoRetorno)) refused = true;
        bool result = false;
        if (!refused) {
            conn->commit();
            call.log(upload->name() + ": " + upload->code() + " gerada com sucesso !");
            result = true;
        } else {
            conn->rollback();
            vCodigoRetorno = 0;
        }
        list.reset();
        upload.reset();
        call.log("Processo Finalizado.");
        call.log(hyphens);
        return result;
    } catch (const std::exception& e) {
        call.log(std::string("Erro: ") + e.what());
        call.log(hyphens);
        list.reset();
        upload.reset();
        conn->rollback();
        vCodigoRetorno = 0;
        return false;
    }
}

bool CancelaPedido(Call& call, const std::string& vTipo, const std::string& vCodigo, const std::string& vSeq,
                                    const std::string& vStatus, const std::string& vOperador,
                                    const std::string& vObservacao) {
    try {
        db::Connection& conn = call.connection();
        db::StoredProc proc(conn, "PCK_GESTAO_WEB", "P_CANCELA_PEDIDO");
        proc.prepare();
        // The remark comes before the operator.
        methods::call(proc, {{0, db::Value::text(vTipo)},
                             {1, db::Value::text(vCodigo)},
                             {2, db::Value::text(vSeq)},
                             {3, db::Value::text(vStatus)},
                             {4, db::Value::text(vObservacao)},
                             {5, db::Value::text(vOperador)}});
        // NULL (or the empty text, which the ERP reads as NULL) is success.
        const std::string erro = proc.get(6).asText();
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
