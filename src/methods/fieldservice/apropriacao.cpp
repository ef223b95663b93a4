// SincronizarApropriacao: a technician's appropriations, worked-time intervals, signature and
// photos, written in one transaction. Image files are staged and moved into place after the
// commit; the fallback folder Erro_imagem under the base folder takes the images that cannot be
// written to the service image folder.
#include <charconv>
#include <stdexcept>

#include "common/regional.h"
#include "methods/fieldservice/fieldservice.h"
#include "methods/fieldservice/sql.h"
#include "server/sql_text.h"
#include "server/upload_frame.h"

namespace syncservice::methods::fieldservice {
namespace {

using namespace transfer;
namespace fs = std::filesystem;

constexpr std::string_view kAssinaturas = "Apropriacoes\\Assinatura";
constexpr std::string_view kFotos = "Apropriacoes\\Fotos";

std::int64_t parseInteger(const std::string& text, const char* what) {
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || p != end)
        throw std::invalid_argument("'" + text.substr(0, 64) + "' is not a valid integer value (" + what + ")");
    return v;
}

double parseHours(const std::string& text) {
    const auto v = regional::parseDecimal(text);
    if (!v) throw std::invalid_argument("'" + text.substr(0, 64) + "' is not a valid floating point value");
    return *v;
}

// The upload's state: the image folder P as the ERP names it and as it is mapped here.
struct Folders {
    std::string raw;                 // CAMINHO_IMAGEM_SERVICO as stored
    std::string P;                   // with exactly one trailing backslash
    std::optional<server::WritePlace> local;  // P on this machine; none for an empty or unreachable P
    server::WritePlace fallback;              // <base folder>/Erro_imagem
};

// The planned end of a technician's work: the database turns the hours into seconds and finds
// the end from the start.
regional::DateTime F_Retorna_Data_Fim_Apropriacao(server::Call& call, std::int64_t vOperador,
                                                  double vTotalHoras, const regional::DateTime& vDataIni) {
    db::Connection& conn = call.connection();
    const auto seg = call.query(sql::apro_segundos, {db::Value::floating(vTotalHoras)}).value(0, "SEG").asInteger();

    db::StoredProc proc(conn, "PCK_UTILITARIOS", "P_ENCONTRA_DATA_FIM");
    proc.prepare();
    proc.set(0, db::Value::integer(vOperador));
    proc.set(1, db::Value::dateTime(vDataIni));
    proc.set(2, seg ? db::Value::integer(*seg) : db::Value::null());
    proc.execute();
    const auto end = proc.get(3).asDateTime();
    if (!end) throw std::runtime_error("P_ENCONTRA_DATA_FIM não retornou a data final");
    return *end;
}

// Writes one image: at P + name when the checked folder exists, else (or when writing there
// fails) at the same name under the fallback folder. The file is staged: it takes its place
// only when the upload commits.
void ControleImagens(server::Call& call, server::UploadContext& ctx, const Folders& f,
                     std::string_view vIntNomeArquivo, std::string_view pasta, const std::string& vIntImagemString,
                     const std::string& vIntFrase) {
    const std::string fullName = f.P + std::string(vIntNomeArquivo);
    const std::string vIntPastaVerificacao = f.P + std::string(pasta);
    // The file counts among the call's files from the start: text that is no Base64 fails the
    // upload with this name among the deleted files.
    const server::Stream image = [&] {
        try {
            return server::DecodeFile(vIntImagemString);
        } catch (...) {
            ctx.nameUnwrittenFile(fullName);
            throw;
        }
    }();
    auto toFallback = [&] {
        ctx.makeFolder(f.fallback.inside(kAssinaturas));
        ctx.makeFolder(f.fallback.inside(kFotos));
        ctx.stageFile(f.fallback, vIntNomeArquivo, image.bytes, fullName);
    };
    const bool folderExists = !f.raw.empty() && f.local && ctx.isFolder(f.local->inside(pasta));
    if (folderExists) {
        try {
            ctx.stageFile(*f.local, vIntNomeArquivo, image.bytes, fullName);
            call.log(vIntFrase + fullName);
        } catch (const std::exception& e) {
            toFallback();
            call.log("Erro: " + std::string(e.what()) + " - " + vIntFrase + fullName);
        }
    } else {
        toFallback();
        call.log("Erro de diretorio: " + vIntPastaVerificacao + " - " + vIntFrase + fullName);
    }
}

void requirePlainCode(const std::string& code, const char* what) {
    if (!server::isPlainCode(code, server::CodeChars::WithDots))
        throw std::invalid_argument(std::string(what) + " inválido para nome de arquivo: '" + code.substr(0, 64) + "'");
}

void writeAppropriations(server::Call& call, server::UploadContext& ctx, const TListaOrdemServico& list) {
    Folders f;
    f.raw = CaminhoImagemServico(call);
    f.P = withOneBackslash(f.raw);
    if (!f.raw.empty()) {
        try {
            f.local = call.erpFolder(f.P);
        } catch (const server::PathRefused&) {
            // unreachable: every image goes to the fallback folder
        }
    }
    f.fallback = call.baseFolder("Erro_imagem");
    if (f.local && ctx.isFolder(*f.local)) {
        // Only when missing, and only below a folder that exists.
        for (const std::string_view below : {kFotos, kAssinaturas}) {
            try {
                ctx.makeFolder(f.local->inside(below));
            } catch (const std::exception&) {
                // the images of that folder go to the fallback folder
            }
        }
    }

    for (const auto& o : list.FListaOrdemServico) {
        for (const auto& a : o.FOrdemServicoApropriado) {
            const bool assinatura = !o.FImagem_Assinatura.empty();
            const bool encerrado = !a.FDt_Fim_Real.empty();
            std::string nomeAssinatura;
            if (assinatura) {
                // The key names the file; a device that sends none gets "AssinaturaOS_.jpg".
                if (!a.FCd_Serv_Apro_Orc.empty()) requirePlainCode(a.FCd_Serv_Apro_Orc, "Código da apropriação");
                nomeAssinatura = "Apropriacoes\\Assinatura\\AssinaturaOS_" + a.FCd_Serv_Apro_Orc + ".jpg";
                ControleImagens(call, ctx, f, nomeAssinatura, kAssinaturas, o.FImagem_Assinatura,
                                "Gravando assinatura da apropriação: " + a.FCd_Serv_Apro_Orc + " - Arquivo: ");
            }

            std::string vCodigoApropriacao;
            if (!o.FCodigo_Mobile.empty()) {
                vCodigoApropriacao = call.nextCode("SEQ_APRO_SERV_ORC");
                const regional::DateTime vDataFim = F_Retorna_Data_Fim_Apropriacao(
                    call, parseInteger(a.FCd_Operador, "FCd_Operador"), parseHours(o.FQtd_Horas),
                    parseDateTime(a.FDt_Ini_Prev));
                const db::Value nreg = db::Value::text(o.FNreg);
                if (call.query(sql::apro_linha_existe, {nreg, nreg, nreg}).empty())
                    throw std::invalid_argument("Ordem de serviço não encontrada: " + o.FNreg.substr(0, 64));
                ctx.execute(sql::apro_insere,
                            {db::Value::text(vCodigoApropriacao), db::Value::text(a.FCd_Operador),
                             db::Value::text(o.FNreg), db::Value::text(a.FDt_Ini_Prev), db::Value::dateTime(vDataFim),
                             db::Value::text(a.FDt_Fim_Real), db::Value::text(encerrado ? "S" : "N"),
                             db::Value::text(nomeAssinatura), db::Value::text(a.FObservacao_Operador)});
            } else {
                vCodigoApropriacao = a.FCd_Serv_Apro_Orc;
                const auto n = ctx.execute(sql::apro_atualiza,
                                           {db::Value::text(a.FObservacao_Operador),
                                            db::Value::text(encerrado ? "S" : "N"), db::Value::text(nomeAssinatura),
                                            db::Value::text(vCodigoApropriacao)});
                if (n == 0)
                    throw std::invalid_argument("Apropriação não encontrada: " + vCodigoApropriacao.substr(0, 64));
            }

            for (const auto& h : a.FOrdemServicoHora) {
                if (!h.FNreg_Mobile.empty()) {
                    const bool fim = !h.FHora_Fim.empty();
                    ctx.execute(sql::hora_insere,
                                {db::Value::text(call.nextCode("SEQ_HORA_TRAB_SERV_ORC")),
                                 db::Value::text(vCodigoApropriacao), db::Value::text(h.FHora_Inicio),
                                 db::Value::text(h.FLatitude_Ini), db::Value::text(h.FLongitude_Ini),
                                 db::Value::text(fim ? h.FHora_Fim : std::string()),
                                 db::Value::text(fim ? "A" : ""), db::Value::text(fim ? h.FLatitude_Fim : std::string()),
                                 db::Value::text(fim ? h.FLongitude_Fim : std::string()),
                                 db::Value::text(h.FObservacao)});
                } else if (!h.FHora_Fim.empty()) {
                    const auto n = ctx.execute(sql::hora_fecha,
                                               {db::Value::text(h.FHora_Fim), db::Value::text(h.FLatitude_Fim),
                                                db::Value::text(h.FLongitude_Fim),
                                                db::Value::text(h.FCd_Ordem_Servico_Hora)});
                    if (n == 0)
                        throw std::invalid_argument("Intervalo não encontrado: " + h.FCd_Ordem_Servico_Hora.substr(0, 64));
                }
            }

            for (const auto& foto : o.FOrdemServicoFoto) {
                const std::string vSeqFoto = call.nextCode("SEQ_APROPRIACAO_FOTO");
                const std::string nomeFoto = "Apropriacoes\\Fotos\\FotosOS_" + vSeqFoto + ".jpg";
                ControleImagens(call, ctx, f, nomeFoto, kFotos, foto.FImagem,
                                "Gravando foto da ordem: " + o.FCd_Cotacao + " - Assinatura: ");
                ctx.execute(sql::foto_apropriacao_insere,
                            {db::Value::text(vSeqFoto), db::Value::text(vCodigoApropriacao),
                             db::Value::text(foto.FDataFoto), db::Value::text(nomeFoto),
                             db::Value::text(a.FCd_Operador), db::Value::text(foto.FLatitude),
                             db::Value::text(foto.FLongitude)});
            }
        }
    }
}

std::string commitLine(const TListaOrdemServico& list) {
    std::string last;
    for (const auto& o : list.FListaOrdemServico)
        for (const auto& a : o.FOrdemServicoApropriado) last = a.FCd_Serv_Apro_Orc;
    return "Commit - Apropriação " + last + " processada com êxito !";
}

}  // namespace
}  // namespace syncservice::methods::fieldservice

namespace syncservice::methods {
using namespace server;


bool SincronizarApropriacao(Call& call, const JsonValue& JSONOrdemServico) {
    static const UploadPlan<transfer::TListaOrdemServico> plan{
        .method = "SincronizarApropriacao",
        .openingLog = "Criando variáveis para receber ordens de serviços...",
        .missingListLog = "Lista apropriação não associada!",
        .fromJson = &transfer::JSONToOrdemServico,
        .commitLog = &methods::fieldservice::commitLine,
        .hyphens = 28,
        .deletedFileLog = "Deletando arquivo : ",
    };
    return runUpload(call, JSONOrdemServico, plan,
                     [&call](UploadContext& ctx, const transfer::TListaOrdemServico& list) {
                         methods::fieldservice::writeAppropriations(call, ctx, list);
                     });
}

}  // namespace syncservice::methods
