// The field-service downloads: service orders with their equipment, appropriations and worked
// time; technicians; services.
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "methods/fieldservice/fieldservice.h"
#include "methods/fieldservice/sql.h"
#include "server/download_frame.h"
#include "server/pictures.h"
#include "server/sql_text.h"

namespace syncservice::methods {
namespace {

using server::FieldColumn;
using namespace transfer;
namespace sql = fieldservice::sql;

constexpr FieldColumn<TOrdemServico> kOrdem[] = {
    {&TOrdemServico::FNreg, "NREG"},
    {&TOrdemServico::FTipo, "TIPO"},
    {&TOrdemServico::FCd_Cotacao, "CD_COTACAO"},
    {&TOrdemServico::FCd_Sequencia, "CD_SEQUENCIA"},
    {&TOrdemServico::FCd_Servico, "CD_SERVICO"},
    {&TOrdemServico::FNo_Servico, "DS_SERVICO"},
    {&TOrdemServico::FCd_Cliente, "CD_CLIENTE"},
    {&TOrdemServico::FNo_Cliente, "NOME_CLIENTE"},
    {&TOrdemServico::FCd_Indice, "CD_INDICE"},
    {&TOrdemServico::FNo_Indice, "DS_INDICE"},
    {&TOrdemServico::FQtd_Horas, "QTD_HORAS"},
    {&TOrdemServico::FQtd_Horas_Tratada, "QTD_HORAS_TRATADA"},
    {&TOrdemServico::FObservacao, "OBSERVACAO"},
    {&TOrdemServico::FPlaca, "PLACA"},
    {&TOrdemServico::FDt_Previsao, "DATA_PREVISAO"},
    {&TOrdemServico::FNo_Contato, "NO_CONTATO"},
    {&TOrdemServico::FTelefone, "TELEFONE"},
    {&TOrdemServico::FEndereco, "ENDERECO"},
    {&TOrdemServico::FApropriado_Outro_Operador, "APROPRIADO_OUTRO_OPERADOR"},
};

constexpr FieldColumn<TOrdemServicoApropriado> kApropriado[] = {
    {&TOrdemServicoApropriado::FCd_Serv_Apro_Orc, "CD_SERV_APRO_ORC"},
    {&TOrdemServicoApropriado::FCd_Operador, "CD_OPERADOR"},
    {&TOrdemServicoApropriado::FDt_Ini_Prev, "DT_INI_PREV"},
    {&TOrdemServicoApropriado::FDt_Fim_Prev, "DT_FIM_PREV"},
    {&TOrdemServicoApropriado::FDt_Ini_Real, "DT_INI_REAL"},
    {&TOrdemServicoApropriado::FDt_Fim_Real, "DT_FIM_REAL"},
    {&TOrdemServicoApropriado::FStatus, "STATUS"},
    {&TOrdemServicoApropriado::FObservacao_Operador, "OBSERVACAO_OPERADOR"},
};

constexpr FieldColumn<TOrdemServicoHora> kHora[] = {
    {&TOrdemServicoHora::FCd_Ordem_Servico_Hora, "NREG"},
    {&TOrdemServicoHora::FHora_Inicio, "HORA_INI"},
    {&TOrdemServicoHora::FHora_Fim, "HORA_FIM"},
    {&TOrdemServicoHora::FObservacao, "JUSTIFICATIVA"},
    {&TOrdemServicoHora::FLatitude_Ini, "LATITUDE_INI"},
    {&TOrdemServicoHora::FLongitude_Ini, "LONGITUDE_INI"},
    {&TOrdemServicoHora::FLatitude_Fim, "LATITUDE_FIM"},
    {&TOrdemServicoHora::FLongitude_Fim, "LONGITUDE_FIM"},
};

constexpr FieldColumn<TOperadorTecnica> kTecnico[] = {
    {&TOperadorTecnica::FCd_Operador, "CD_OPERADOR"},
    {&TOperadorTecnica::FNo_Operador, "NO_OPERADOR"},
};

constexpr FieldColumn<TServico> kServico[] = {
    {&TServico::FCd_Indice, "CD_INDICE"},
    {&TServico::FDs_Indice, "DS_INDICE"},
    {&TServico::FCd_Servico, "CD_SERVICO"},
    {&TServico::FDs_Servico, "DS_SERVICO"},
    {&TServico::FValor, "VALOR"},
};

// Runs `statement` ({KEYS} and then `after` as further parameters) for the keys, at most
// kNestedBatch keys per statement, and hands every result set to `each`.
void forEachBatch(db::Connection& conn, std::string_view statement, const std::vector<db::Value>& keys,
                  const std::vector<db::Value>& after, const std::function<void(const db::Query&)>& each) {
    for (std::size_t first = 0; first < keys.size(); first += server::detail::kNestedBatch) {
        const std::size_t n = std::min(server::detail::kNestedBatch, keys.size() - first);
        db::Query q(conn);
        q.setSql(server::renderSql(statement, conn.dialect(), n));
        for (std::size_t k = first; k < first + n; ++k) q.bind(keys[k]);
        for (const auto& v : after) q.bind(v);
        q.open();
        each(q);
    }
}

// The file's bytes when it is a JPEG picture; a reason otherwise.
bool readJpeg(const std::filesystem::path& path, std::string& bytes, std::string& reason) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = "arquivo não pode ser aberto";
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    bytes = ss.str();
    if (in.bad()) {
        reason = "erro de leitura";
        return false;
    }
    // A JPEG stream opens with SOI and a marker, and closes with EOI: a copy cut short (a transfer
    // that broke off) lacks the EOI.
    const auto u = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() < 4 || u(0) != 0xFF || u(1) != 0xD8 || u(2) != 0xFF) {
        reason = "não é uma imagem JPEG";
        return false;
    }
    if (u(bytes.size() - 2) != 0xFF || u(bytes.size() - 1) != 0xD9) {
        reason = "imagem JPEG incompleta";
        return false;
    }
    return true;
}

struct OrdemContext {
    server::Call* call;
    std::string operador;
    std::optional<server::WritePlace> pastaAssinatura;  // the signature folder, through the gate
};

// Signature of each order, read from the signature folder; a file that is missing leaves the
// field empty. One that exists but is no readable JPEG (cut short, replaced by something else)
// leaves it empty too, with one log line naming the file and the reason: one bad file must not
// keep the technician from every order. A stored name that would lead out of the folder (by "..",
// or by a link that points elsewhere) is never opened: the field stays empty, with a log line.
void fillSignatures(const OrdemContext& ctx, std::span<TOrdemServico> page, const db::Query& rows) {
    if (!ctx.pastaAssinatura) return;
    const std::size_t col = rows.column("IMAGEM_ASSINATURA");
    for (std::size_t i = 0; i < page.size(); ++i) {
        const std::string name = rows.value(i, col).asText();
        if (name.empty()) continue;
        std::filesystem::path file;
        try {
            file = server::resolveInside(ctx.pastaAssinatura->path(), name);
        } catch (const server::PathRefused& e) {
            ctx.call->log("Assinatura não carregada: " + name + " - " + e.what());
            continue;
        }
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        std::string bytes, reason;
        if (!readJpeg(file, bytes, reason)) {
            ctx.call->log("Assinatura não carregada: " + name + " - " + reason);
            continue;
        }
        page[i].FImagem_Assinatura = server::EncodeBase64(bytes);
    }
}

// The first equipment row of each order: serial number, "brand - model", defect.
void fillEquipment(db::Connection& conn, std::span<TOrdemServico> page) {
    db::Query q(conn);
    q.setSql(conn.dialect().firstRowOnly(server::renderSql(sql::os_equipamento, conn.dialect())));
    for (auto& ordem : page) {
        q.close();
        q.clearParams();
        q.bind(db::Value::text(ordem.FCd_Cliente));
        q.bind(db::Value::text(ordem.FCd_Cotacao));
        q.bind(db::Value::text(ordem.FCd_Cotacao));
        q.open();
        if (q.empty()) continue;
        ordem.FCd_Numero_Serie = q.text(0, "CD_NUMERO_SERIE");
        ordem.FMarca = q.text(0, "DS_MARCA") + " - " + q.text(0, "DS_MODELO");
        ordem.FDefeito = q.text(0, "DEFEITO");
    }
}

// The technician's open appropriations of each order (by NREG) with their intervals.
void fillAppropriations(db::Connection& conn, const std::string& operador, std::span<TOrdemServico> page,
                        const db::Query& rows) {
    const auto keys = server::detail::pageKeys(rows, "NREG");
    if (keys.distinct.empty()) return;
    std::unordered_map<std::string, std::vector<TOrdemServicoApropriado>> byNreg;
    std::vector<db::Value> aproKeys;
    std::unordered_map<std::string, TOrdemServicoApropriado*> byKey;
    forEachBatch(conn, sql::os_apropriacoes, keys.distinct, {db::Value::text(operador)}, [&](const db::Query& q) {
        const std::size_t nreg = q.column("NREG");
        const std::size_t key = q.column("CD_SERV_APRO_ORC");
        const auto columns = server::detail::fieldColumns<TOrdemServicoApropriado>(q, kApropriado);
        for (std::size_t row = 0; row < q.rowCount(); ++row) {
            server::detail::copyFields(byNreg[q.value(row, nreg).asText()].emplace_back(), q, row,
                                       std::span<const FieldColumn<TOrdemServicoApropriado>>(kApropriado), columns);
            aproKeys.push_back(q.value(row, key));
        }
    });
    if (byNreg.empty()) return;
    // Pointers only once every vector has its final size.
    for (auto& [nreg, list] : byNreg)
        for (auto& a : list) byKey.emplace(a.FCd_Serv_Apro_Orc, &a);
    forEachBatch(conn, sql::os_horas, aproKeys, {}, [&](const db::Query& q) {
        const std::size_t key = q.column("CD_SERV_APRO_ORC");
        const auto columns = server::detail::fieldColumns<TOrdemServicoHora>(q, kHora);
        for (std::size_t row = 0; row < q.rowCount(); ++row) {
            auto it = byKey.find(q.value(row, key).asText());
            if (it == byKey.end()) continue;
            server::detail::copyFields(it->second->FOrdemServicoHora.emplace_back(), q, row,
                                       std::span<const FieldColumn<TOrdemServicoHora>>(kHora), columns);
        }
    });
    for (std::size_t i = 0; i < page.size() && i < keys.perRow.size(); ++i) {
        auto it = byNreg.find(keys.perRow[i]);
        if (it != byNreg.end()) page[i].FOrdemServicoApropriado = it->second;
    }
}

}  // namespace

namespace fieldservice {
namespace {
std::string parametroValor(server::Call& call, const char* chave) {
    db::Connection& conn = call.connection();
    call.module().QAux.close();
    call.module().QAux.clearParams();
    call.module().QAux.setSql(server::renderSql(sql::parametro_valor, conn.dialect()));
    call.module().QAux.bind(db::Value::text(chave));
    call.module().QAux.open();
    return call.module().QAux.empty() ? std::string() : call.module().QAux.text(0, "VALOR");
}
}  // namespace

std::string CaminhoImagemServico(server::Call& call) { return parametroValor(call, "CAMINHO_IMAGEM_SERVICO"); }

}  // namespace fieldservice

std::unique_ptr<TListaOrdemServico> GetListaOrdemServico(server::Call& call, const std::string&,
                                                         const std::string& vCd_Operador, const std::string& vTipo,
                                                         const std::string& vCdOrdemServico, int vInicio, int vFim) {
    const std::string trabalhaStatus = call.parameter("TRABALHA_APROPRIACAO_STATUS");
    const std::string aprovadoCot = call.parameter("PAR_APROVADO_COT");

    db::Connection& conn = call.connection();
    std::string todasOrdens;
    {
        db::Query q(conn);
        q.setSql(server::renderSql(sql::os_todas_ordens, conn.dialect()));
        q.bind(db::Value::text(vCd_Operador));
        q.open();
        if (!q.empty()) todasOrdens = q.text(0, "AO_MOBILE_TODAS_ORDENS");
    }
    call.log("Sincroniza todas as ordens: " + todasOrdens);

    const server::DownloadMode mode = server::downloadMode(vTipo);
    OrdemContext ctx{&call, vCd_Operador, std::nullopt};
    if (mode != server::DownloadMode::Count) {
        const std::string pasta = fieldservice::withOneBackslash(fieldservice::CaminhoImagemServico(call));
        try {
            ctx.pastaAssinatura = call.erpFolder(pasta);
        } catch (const server::PathRefused&) {
            // no folder the service can reach: every signature stays empty
        }
    }

    const db::Value operador = db::Value::text(vCd_Operador);
    const db::Value cotacao = db::Value::text(vCdOrdemServico);
    const db::Value todas = db::Value::text(todasOrdens);
    server::DownloadPlan<TOrdemServico> plan;
    plan.statement = sql::os_ordens;
    plan.params = {operador, operador, operador, operador,
                   cotacao,  cotacao,  cotacao,  todas,    operador, cotacao, todas, operador,
                   db::Value::text(trabalhaStatus), db::Value::text(aprovadoCot),
                   operador, operador, operador, operador,
                   operador, operador, operador, operador};
    plan.filterColumn = "CD_CLIENTE";
    plan.extraFilter = " AND X.SERVICO_ENCERRADO = 'N'";
    plan.fields = kOrdem;
    plan.rowLog = "Obtendo ordem de serviço: {CD_COTACAO}";
    plan.countLog = "Preparando para receber ordens de serviço. Total: {QTD}";
    plan.closingLog = "Ordem Serviço - Processo Finalizado.";
    plan.nested = [&ctx](db::Connection& c, std::span<TOrdemServico> page, const db::Query& rows) {
        fillSignatures(ctx, page, rows);
        fillEquipment(c, page);
        fillAppropriations(c, ctx.operador, page, rows);
    };
    return server::runDownload<TListaOrdemServico>(call, vTipo, vInicio, vFim, plan);
}

std::unique_ptr<TListaOperadorTecnica> GetListaOperadorTecnica(server::Call& call, const std::string&,
                                                               const std::string&, const std::string& vTipo,
                                                               int vInicio, int vFim) {
    server::DownloadPlan<TOperadorTecnica> plan;
    plan.statement = sql::operadores_tecnica;
    plan.filterColumn = "CD_OPERADOR";
    plan.fields = kTecnico;
    plan.rowLog = "Obtendo Operador da técnica: {NO_OPERADOR}";
    plan.countLog = "Preparando para receber operador da técnica. Total: {QTD}";
    plan.closingLog = "Operador - Processo Finalizado.";
    return server::runDownload<TListaOperadorTecnica>(call, vTipo, vInicio, vFim, plan);
}

std::unique_ptr<TListaServico> GetListaServico(server::Call& call, const std::string&,
                                               const std::string& vCd_Operador, const std::string& vTipo, int vInicio,
                                               int vFim) {
    server::DownloadPlan<TServico> plan;
    plan.statement = sql::servicos;
    plan.params = {db::Value::text(vCd_Operador)};
    plan.filterColumn = "CD_INDICE";
    plan.fields = kServico;
    plan.rowLog = "Obtendo serviço: {DS_SERVICO}";
    plan.countLog = "Preparando para receber serviços. Total: {QTD}";
    plan.closingLog = "Serviço - Processo Finalizado.";
    plan.hyphens = 30;
    return server::runDownload<TListaServico>(call, vTipo, vInicio, vFim, plan);
}

}  // namespace syncservice::methods

namespace syncservice::methods {
using namespace server;



}  // namespace syncservice::methods
