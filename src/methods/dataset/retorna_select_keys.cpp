// Keys of RetornaSelect that read the tables of the sales, restaurant and field-service areas:
// order history lines, sales-target dashboards, tab consumption and the services of a job.
#include <cctype>
#include <charconv>
#include <string>

#include "methods/dataset/retorna_select.h"
#include "methods/dataset/sql.h"
#include "methods/fieldservice/sql.h"
#include "methods/sales/sql.h"
#include "server/remote.h"
#include "server/call.h"
#include "server/sql_text.h"

namespace syncservice::methods::dataset {
namespace {

using db::Value;
using server::Call;

Value text(const std::string& v) { return Value::text(v); }

// A date the device sends for a competence period: day/month/four-digit year of a real day.
// Anything else fails here, with the parameter named, before any statement runs.
void requireDate(const std::string& v, std::string_view parameter) {
    auto number = [&](std::size_t at, std::size_t len) {
        int n = 0;
        for (std::size_t i = at; i < at + len; ++i) n = n * 10 + (v[i] - '0');
        return n;
    };
    bool ok = v.size() == 10 && v[2] == '/' && v[5] == '/';
    for (std::size_t i = 0; ok && i < v.size(); ++i)
        if (i != 2 && i != 5 && !std::isdigit(static_cast<unsigned char>(v[i]))) ok = false;
    if (ok) {
        const int d = number(0, 2), m = number(3, 2), y = number(6, 4);
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        ok = y >= 1 && m >= 1 && m <= 12 && d >= 1 && d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
    }
    if (!ok)
        throw server::ParamError("RetornaSelect: " + std::string(parameter) + " \"" + v +
                                 "\" não é uma data no formato DD/MM/AAAA");
}

// The invoice number of the items key: an integer (surrounding blanks allowed), "0" for none.
std::int64_t invoiceNumber(const std::string& v) {
    std::size_t b = v.find_first_not_of(' '), e = v.find_last_not_of(' ');
    std::int64_t n = 0;
    if (b != std::string::npos) {
        const char* first = v.data() + b;
        const char* last = v.data() + e + 1;
        if (*first == '+') ++first;
        const auto [ptr, ec] = std::from_chars(first, last, n);
        if (ec == std::errc() && ptr == last) return n;
    }
    throw server::ParamError("RetornaSelect: vOutrasInformacoes3 \"" + v + "\" não é um número inteiro válido");
}

Statement historicoCliente(server::Call&, const Args& a) {
    Statement st{std::string(sql::historico_pedido_cliente), {}};
    for (int member = 0; member < 5; ++member)
        st.params.insert(st.params.end(), {text(a.vOperador), text(a.vOutrasInformacoes), text(a.vOutrasInformacoes)});
    return st;
}

Statement historicoOperador(server::Call&, const Args& a) {
    requireDate(a.vOutrasInformacoes, "vOutrasInformacoes");
    const bool closed = a.vOutrasInformacoes2.empty() || a.vOutrasInformacoes2 == "ENCERRADO";
    Statement st{std::string(closed ? sql::historico_pedido_operador_encerrado : sql::historico_pedido_operador_aberto),
                 {}};
    for (int member = 0; member < (closed ? 2 : 3); ++member)
        st.params.insert(st.params.end(), {text(a.vOutrasInformacoes), text(a.vOperador)});
    return st;
}

// The items of one document: kind letter = first letter of vOutrasInformacoes, code =
// vOutrasInformacoes2, invoice = vOutrasInformacoes3.
Statement historicoItens(Call& call, const Args& a) {
    const std::int64_t nota = invoiceNumber(a.vOutrasInformacoes3);
    const std::string k = a.vOutrasInformacoes.substr(0, 1);
    const Value kind = text(k), code = text(a.vOutrasInformacoes2), invoice = Value::integer(nota);
    Statement st;
    st.params = {code, text(a.vOutrasInformacoes)};
    const bool integracao = nota > 0 && call.parameter("AO_UTILIZA_INTEGRACAO_KORDU") == "S";
    if (nota <= 0 || (integracao && k == "C")) {
        // Not invoiced; or a quotation invoiced under the delivery integration, which has no
        // delivered items: its own items either way.
        st.sql = sql::historico_itens_documento;
        for (int member = 0; member < 3; ++member) st.params.insert(st.params.end(), {kind, code});
    } else if (integracao) {
        st.sql = sql::historico_itens_entrega;
        st.params.insert(st.params.end(), {kind, code, invoice, kind, code, invoice, code, kind});
    } else {
        st.sql = sql::historico_itens_nota;
        const Value returnKind = k == "V" || k == "O" ? kind : Value::null();
        st.params.insert(st.params.end(), {invoice, code, returnKind, returnKind});
    }
    return st;
}

// The returned (or still to deliver) items of a budget or counter sale named exactly by its kind.
KeyBuilder historicoPendentes(std::string_view statement) {
    return [statement](server::Call&, const Args& a) {
        const Value kind = text(a.vOutrasInformacoes), code = text(a.vOutrasInformacoes2),
                    seq = text(a.vOutrasInformacoes3);
        return Statement{std::string(statement), {kind, code, seq, kind, code, seq, kind, code, kind, code}};
    };
}

// The operator's sales in the competence period of the date vOutrasInformacoes, in total or per
// category: the target's values, then the date and the operator twice per member (two).
KeyBuilder dashboard(std::string_view statement) {
    return [statement](server::Call&, const Args& a) {
        requireDate(a.vOutrasInformacoes, "vOutrasInformacoes");
        const Value op = text(a.vOperador), date = text(a.vOutrasInformacoes);
        return Statement{std::string(statement), {op, date, date, op, op, date, op, op}};
    };
}

// The operator's totals per month of the last months, each with his own target.
Statement acompanhamento(server::Call&, const Args& a) {
    const Value op = text(a.vOperador);
    return Statement{std::string(sql::dashboard_meta_acompanhamento), {op, op, op, op, op}};
}

// What is open on a table or tab (vOutrasInformacoes), by the restaurant's kind of control.
KeyBuilder consumo(std::string_view statement) {
    return [statement](Call& call, const Args& a) {
        const Value kind = text(call.parameter("AO_TIPO_CONTROLE_RESTAURANTE"));
        const Value number = text(a.vOutrasInformacoes);
        return Statement{std::string(statement), {kind, number, kind, number}};
    };
}

Statement apropriacao(Call& call, const Args& a) {
    const Value status = text(call.parameter("TRABALHA_APROPRIACAO_STATUS"));
    const Value aprovado = text(call.parameter("PAR_APROVADO_COT"));
    const Value op = text(a.vOperador);
    return Statement{std::string(sql::apropriacao_servico_online),
                     {op, op, op, text(a.vOutrasInformacoes), op, status, aprovado, op}};
}

// The first equipment row of a service quotation (customer vOutrasInformacoes, quotation
// vOutrasInformacoes2): chosen after the rows are ordered, serial-numbered items first.
Statement equipamento(Call& call, const Args& a) {
    const auto& dialect = call.connection().dialect();
    const Value code = text(a.vOutrasInformacoes2);
    return Statement{dialect.firstRowOnly(server::renderSql(dataset::sql::apropriacao_servico_online_equipamento, dialect)),
                     {text(a.vOutrasInformacoes), code, code}};
}

}  // namespace

std::vector<std::pair<std::string, KeyBuilder>> moreKeys() {
    return {
        {"HISTORICO_PEDIDO_CLIENTE", historicoCliente},
        {"HISTORICO_PEDIDO_OPERADOR", historicoOperador},
        {"HISTORICO_PEDIDO_OPERADOR_ITENS", historicoItens},
        {"HISTORICO_PEDIDO_OPERADOR_ITENS_DEVOLVIDO", historicoPendentes(sql::historico_itens_devolvido)},
        {"HISTORICO_PEDIDO_OPERADOR_ITENS_RESTANTE", historicoPendentes(sql::historico_itens_restante)},
        {"DASHBOARD_META_OPERADOR_TOTAL", dashboard(sql::dashboard_meta_total)},
        {"DASHBOARD_META_OPERADOR_CATEGORIA", dashboard(sql::dashboard_meta_categoria)},
        {"DASHBOARD_META_OPERADOR_ACOMPANHAMENTO", acompanhamento},
        {"CONSUMO_COMANDA", consumo(sql::consumo_comanda)},
        {"CONSUMO_COMANDA_TOTAL", consumo(sql::consumo_comanda_total)},
        {"APROPRIACAO_SERVICO_ONLINE", apropriacao},
        {"APROPRIACAO_SERVICO_ONLINE_EQUIPAMENTO", equipamento},
        // The totals of one quotation (vOutrasInformacoes): the statement the proposal uses.
        {"IMPOSTO_PEDIDO_COTACAO",
         [](server::Call&, const Args& a) {
             const Value code = text(a.vOutrasInformacoes);
             return Statement{std::string(sales::sql::imposto_pedido_cotacao), {code, code, code}};
         }},
    };
}

}  // namespace syncservice::methods::dataset
