// The purchasing and receiving uploads: the exit check of service controls with the serial-number
// movement, purchase requests and the blind check of stock entries with their lots.
#include <array>
#include <stdexcept>

#include "methods/purchasing/purchasing.h"
#include "methods/purchasing/sql.h"
#include "server/sql_text.h"
#include "server/upload_frame.h"
#include "transfer/utCompra.h"
#include "transfer/utEspelho_Preenchido.h"
#include "transfer/utSincronizaConfSaida.h"

namespace syncservice::methods {
namespace {

using db::Value;
namespace sql = purchasing::sql;

// The value of a column of the first row; NULL when there is no row (a missing service control
// or line then matches no serial number).
Value firstValue(const db::Query& q, std::string_view column) {
    return q.empty() ? Value() : q.value(0, column);
}

const std::string kSelectLine = "------------SELECT ------------------------------------------------------";
const std::string kUpdateLine = "------------UPDATE ------------------------------------------------------";

// One line of a service control: its scanned serial numbers leave through the movement, then its
// quantity, weight and value are recomputed from the serial numbers attached to it.
void conferirLinha(server::Call& call, db::Connection& conn, const transfer::TSincronizaConfSaidaCotacao& cotacao,
                   const Value& id, const transfer::TSincronizaConfSaidaProduto& linha) {
    const Value nreg = Value::text(linha.FNreg);
    const Value estoque = firstValue(call.query(sql::estoque_peca, {nreg}), "CD_ESTOQUE");

    for (const auto& numero : linha.FNumerosSerie) {
        const db::Query QNumeros =
            call.query(sql::numero_serie_ativo, {Value::text(numero.FCd_Numero_serie), id, estoque});
        if (QNumeros.empty()) continue;  // unknown, inactive, of another company or stock: skipped
        auto col = [&](std::string_view name) { return QNumeros.text(0, name); };
        // A failed movement is logged by the movement itself; the line goes on.
        F_Movimenta_Numero_de_Serie(call, conn, col("NREG"), "S", col("ID"), col("CD_ESTOQUE"), col("CD_CLIENTE"),
                                      col("CHAVE"), col("SEQUENCIA"), col("TIPO"), cotacao.FCd_Operador,
                                      "Saída pelo Controle de Serviço Nr: " + cotacao.FCd_Cotacao, col("NR_LOTE"),
                                      col("NREG_CONF"), col("CD_ITENS_PROD"), col("NREG_ENDERECAMENTO"),
                                      col("NREG_ENDERECAMENTO_SAIDA"), cotacao.FCd_Operador, linha.FNreg,
                                      linha.FSequencia);
    }

    const db::Query QAuxSql = call.query(sql::totais_peca, {nreg});
    call.log(kSelectLine);
    call.log(statementForLog(QAuxSql.sql(), {quotedText(nreg)}));
    call.log(std::string(72, '-'));

    const Value qtd = QAuxSql.value(0, "QTD");
    const Value peso = QAuxSql.value(0, "PESO");
    const Value total = QAuxSql.value(0, "VL_TOTAL");
    const double quantidade = qtd.asDouble().value_or(0);
    std::vector<std::string> literals = {quotedText(qtd), quotedText(peso), quotedText(total)};
    std::vector<Value> values = {qtd, peso, total};
    const server::NamedStatement* update = &sql::atualiza_peca;
    if (quantidade > 0) {
        const Value unitario = Value::floating(total.asDouble().value_or(0) / quantidade);
        literals.push_back(quotedText(unitario));
        values.push_back(unitario);
        update = &sql::atualiza_peca_unitario;
    }
    literals.push_back(linha.FNreg);
    values.push_back(nreg);
    call.log(kUpdateLine);
    call.log(statementForLog(server::renderSql(*update, conn.dialect()), literals));
    call.log(std::string(54, '-'));
    call.execute(*update, std::move(values));
}

// A lot received with an entry line: generated from the mask, or the one typed on the device.
void inserirLote(server::Call& call, server::UploadContext& ctx, const transfer::TEspelho_Preenchido& entrada,
                 const transfer::TItensEspelho_Preenchido& linha, const transfer::TItensEspelho_Lote& lote) {
    const bool automatico = linha.FLote_Automatico == "S";
    const Value nrLote = Value::text(automatico ? F_Gera_Lote(call, linha.FCd_Produto) : lote.FLote);
    const Value original = automatico ? Value() : Value::text(lote.FLote);
    const Value chave = Value::text(entrada.FNr_Entrada);
    const Value produto = Value::text(linha.FCd_Produto);
    const Value quantidade = server::deviceNumber(lote.FQuantidade);
    const Value data = Value::text(entrada.FData);
    if (lote.FDt_Validade.empty())
        ctx.execute(sql::insere_lote, {chave, nrLote, original, produto, quantidade, data, chave});
    else
        ctx.execute(sql::insere_lote_validade,
                    {chave, nrLote, original, produto, quantidade, data, Value::text(lote.FDt_Validade), chave});
}

}  // namespace
}  // namespace syncservice::methods

namespace syncservice::methods {
using namespace server;


using db::Value;

bool F_Movimenta_Numero_de_Serie(Call& call, db::Connection& vConexao, const std::string& vNREG_NUMERO_SERIE,
                                    const std::string& vTIPO_MOV, const std::string& vID,
                                    const std::string& vCD_ESTOQUE, const std::string& vCD_CLIENTE,
                                    const std::string& vCHAVE, const std::string& vSEQUENCIA,
                                    const std::string& vTIPO, const std::string& vCD_OPERADOR,
                                    const std::string& vOBSERVACAO, const std::string& vNR_LOTE,
                                    const std::string& vNREG_CONF, const std::string& vCD_ITENS_PROD,
                                    const std::string& vNREG_ENDERECAMENTO,
                                    const std::string& vNREG_ENDERECAMENTO_SAIDA,
                                    const std::string& vCD_OPERADOR_SAIDA_CTL, const std::string& vCHAVE_DEST_CTL,
                                    const std::string& vSEQ_DEST_CTL) {
    // The procedure's positions, which do not follow this function's arguments: the remark is
    // the last. An empty text reaches it as NULL, Oracle's empty text.
    const std::array<const std::string*, 18> positions = {
        &vNREG_NUMERO_SERIE, &vTIPO_MOV,      &vID,           &vCD_ESTOQUE,         &vCD_CLIENTE,
        &vCHAVE,             &vSEQUENCIA,     &vTIPO,         &vCD_OPERADOR,        &vNR_LOTE,
        &vNREG_CONF,         &vCD_ITENS_PROD, &vNREG_ENDERECAMENTO, &vNREG_ENDERECAMENTO_SAIDA,
        &vCD_OPERADOR_SAIDA_CTL, &vCHAVE_DEST_CTL, &vSEQ_DEST_CTL, &vOBSERVACAO,
    };
    // Inside a transaction the movement runs in a savepoint: a failed one is undone alone and
    // the transaction goes on (PostgreSQL would otherwise refuse every later statement).
    static constexpr const char* kSavepoint = "SS_MOVIMENTA_NUMERO_SERIE";
    const bool savepoint = vConexao.inTransaction();
    try {
        if (savepoint) vConexao.execute(vConexao.dialect().savepoint(kSavepoint));
        db::StoredProc proc(vConexao, "PCK_ESTOQUE", "P_MOVIMENTA_NUMERO_DE_SERIE");
        proc.prepare();
        for (std::size_t i = 0; i < positions.size(); ++i) proc.set(i, Value::text(*positions[i]));
        proc.execute();
        if (savepoint) {
            const std::string release = vConexao.dialect().releaseSavepoint(kSavepoint);
            if (!release.empty()) vConexao.execute(release);
        }
        return true;
    } catch (const db::Error& e) {
        if (savepoint) {
            try {
                vConexao.execute(vConexao.dialect().rollbackToSavepoint(kSavepoint));
            } catch (const db::Error&) {
                // the transaction's own failure path deals with a connection in that state
            }
        }
        call.log(std::string("Erro: F_Movimenta_Numero_de_Serie - ") + e.what());
        return false;
    }
}

bool SincronizarCotacao_new(Call& call, const JsonValue& JSONConferenciaSaida) {
    using transfer::TListaSincronizaConfSaida;
    static const UploadPlan<TListaSincronizaConfSaida> plan{
        .method = "SincronizarCotacao_new",
        .openingLog = "Criando variáveis para receber conferência dos números de série...",
        .missingListLog = {},
        .fromJson = &transfer::JSONToSincronizaConfSaida,
        .commitLog =
            [](const TListaSincronizaConfSaida& list) {
                const auto& all = list.FListaSincronizaConfSaida;
                return "Commit - Controle de serviço " + (all.empty() ? std::string() : all.back().FCd_Cotacao) +
                       " atualizada com êxito !";
            },
        .hyphens = 28,
    };
    return runUpload(call, JSONConferenciaSaida, plan,
                     [&call](UploadContext& ctx, const transfer::TSincronizaConfSaidaCotacao& cotacao) {
                         db::Connection& conn = ctx.connection();
                         const Value id = methods::firstValue(
                             call.query(methods::purchasing::sql::cotacao_empresa, {Value::text(cotacao.FCd_Cotacao)}),
                             "ID");
                         for (const auto& linha : cotacao.FItensCotacao) methods::conferirLinha(call, conn, cotacao, id, linha);
                     });
}

bool SincronizarCompra(Call& call, const JsonValue& JSONCompra) {
    using transfer::TListaCompra;
    static const UploadPlan<TListaCompra> plan{
        .method = "SincronizarCompra",
        .openingLog = "Criando variáveis para receber solicitações de compra",
        .missingListLog = {},
        .fromJson = &transfer::JSONToCompra,
        .commitLog = [](const TListaCompra&) { return std::string("Commit - Processo de compra realizada com êxito !"); },
        .hyphens = 28,
    };
    return runUpload(call, JSONCompra, plan, [&call](UploadContext& ctx, const transfer::TCompra& compra) {
        namespace sql = methods::purchasing::sql;
        const Value numero = call.query(sql::proxima_solicitacao).value(0, "QTD");
        call.log("Inserindo Compra: " + numero.asText());
        ctx.execute(sql::insere_solicitacao, {numero, Value::text(compra.FData), numero,
                                              Value::text(compra.FCd_Operador), Value::text(compra.FObservacao)});
        for (const auto& item : compra.FItensCompra) {
            const Value produto = Value::text(item.FCd_Produto);
            ctx.execute(sql::insere_item_solicitacao, {numero, produto, deviceNumber(item.FQtd_Solicitada), numero,
                                                       Value::text(item.FCd_Estoque), produto});
        }
        // One row per stock of the request's lines.
        const db::Query estoques = call.query(sql::estoques_solicitacao, {numero});
        for (std::size_t row = 0; row < estoques.rowCount(); ++row)
            ctx.execute(sql::insere_solicitacao_estoque, {numero, estoques.value(row, "CD_ESTOQUE")});
    });
}

bool SincronizarEspelho(Call& call, const JsonValue& JSONEspelho_Preenchido) {
    using transfer::TListaEspelho_Preenchido;
    static const UploadPlan<TListaEspelho_Preenchido> plan{
        .method = "SincronizarEspelho",
        .openingLog = "Criando variáveis para receber conferência das entradas de estoque...",
        .missingListLog = {},
        .fromJson = &transfer::JSONToEspelho_Preenchido,
        .commitLog =
            [](const TListaEspelho_Preenchido& list) {
                const auto& all = list.FListaEspelho_Preenchido;
                return "Commit - Entrada " + (all.empty() ? std::string() : all.back().FNr_Entrada) +
                       " atualizada com êxito !";
            },
        .hyphens = 28,
    };
    return runUpload(call, JSONEspelho_Preenchido, plan,
                     [&call](UploadContext& ctx, const transfer::TEspelho_Preenchido& entrada) {
                         for (const auto& linha : entrada.FItensEspelho_Preenchido) {
                             ctx.execute(methods::purchasing::sql::quantidade_espelho,
                                         {deviceNumber(linha.FQtd_Produto), Value::text(linha.FNreg)});
                             for (const auto& lote : linha.FItensEspelho_Lote)
                                 methods::inserirLote(call, ctx, entrada, linha, lote);
                         }
                     });
}

std::string F_Gera_Lote(Call& call, const std::string& CodProduto) {
    namespace sql = methods::purchasing::sql;
    std::string lote = call.parameter("MASCARA_LOTE");
    const db::Query vQueryLote = call.query(sql::lote_mascara);
    // The formulas are the ERP's own statements, stored in its mask table: run as they stand.
    db::Query vQueryAux(call.connection());
    // Placeholders in ascending order; each formula's first column replaces every occurrence.
    for (std::size_t row = 0; row < vQueryLote.rowCount(); ++row) {
        const Value sigla = vQueryLote.value(row, "SIGLA");
        // The formula's first parameter is the product code (wherever its name stands); any
        // other parameter is NULL.
        std::vector<std::string> names;
        const std::string formula = methods::formulaMarkers(vQueryLote.text(row, "FORMULA"), names);
        vQueryAux.close();
        vQueryAux.clearParams();
        vQueryAux.setSql(formula);
        for (const auto& name : names) vQueryAux.bind(name == names.front() ? Value::text(CodProduto) : Value());
        vQueryAux.open();
        const Value valor = vQueryAux.empty() || vQueryAux.columnCount() == 0 ? Value() : vQueryAux.value(0, 0);
        lote = call.query(sql::substitui_lote, {Value::text(lote), sigla, Value::text(valor.asText())}).text(0, "LOTE");
    }
    return lote;
}

}  // namespace syncservice::methods
