// The field-service downloads: service orders with their equipment, appropriations and worked
// time; technicians; services.
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "methods/fieldservice/fieldservice.h"
#include "methods/fieldservice/sql.h"
#include "server/download_frame.h"
#include "server/pictures.h"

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

// The equipment of an order, from the first row of its equipment: serial number, "brand -
// model", defect.
void fillEquipment(TOrdemServico& ordem, const db::Query& q, std::size_t row) {
    ordem.FCd_Numero_Serie = q.text(row, "CD_NUMERO_SERIE");
    ordem.FMarca = q.text(row, "DS_MARCA") + " - " + q.text(row, "DS_MODELO");
    ordem.FDefeito = q.text(row, "DEFEITO");
}

// The worked-time intervals of an appropriation.
constexpr server::NestedList<TOrdemServicoApropriado, TOrdemServicoHora> kHoras{
    sql::os_horas, "CD_SERV_APRO_ORC", "CD_SERV_APRO_ORC", &TOrdemServicoApropriado::FOrdemServicoHora, kHora};

}  // namespace

namespace fieldservice {
namespace {
std::string parametroValor(server::Call& call, const char* chave) {
    return call.firstText(sql::parametro_valor, {db::Value::text(chave)});
}
}  // namespace

std::string CaminhoImagemServico(server::Call& call) { return parametroValor(call, "CAMINHO_IMAGEM_SERVICO"); }

}  // namespace fieldservice

std::unique_ptr<TListaOrdemServico> GetListaOrdemServico(server::Call& call, const std::string&,
                                                         const std::string& vCd_Operador, const std::string& vTipo,
                                                         const std::string& vCdOrdemServico, int vInicio, int vFim) {
    const std::string trabalhaStatus = call.parameter("TRABALHA_APROPRIACAO_STATUS");
    const std::string aprovadoCot = call.parameter("PAR_APROVADO_COT");

    const std::string todasOrdens = call.firstText(sql::os_todas_ordens, {db::Value::text(vCd_Operador)});
    call.log("Sincroniza todas as ordens: " + todasOrdens);

    const server::DownloadMode mode = server::downloadMode(vTipo);
    OrdemContext ctx{&call, std::nullopt};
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
    // Each order's equipment (by customer and document), and the technician's open appropriations
    // of its line (by NREG, of any kind) with their worked time: one batch of statements per level
    // for the whole page.
    const db::Value tecnico[] = {operador};
    const server::NestedRow<TOrdemServico> equipamento{sql::os_equipamento, "CD_CLIENTE,CD_COTACAO",
                                                       "CHAVE_CLIENTE,CHAVE_COTACAO", &fillEquipment};
    const server::NestedList<TOrdemServico, TOrdemServicoApropriado> apropriacoes{
        sql::os_apropriacoes, "NREG", "NREG", &TOrdemServico::FOrdemServicoApropriado, kApropriado, tecnico};
    plan.nestedLists = {equipamento, {apropriacoes, {kHoras}}};
    plan.nested = [&ctx](db::Connection&, std::span<TOrdemServico> page, const db::Query& rows) {
        fillSignatures(ctx, page, rows);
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
