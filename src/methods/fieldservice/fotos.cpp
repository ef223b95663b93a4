// SincronizarFotos: photos filed under a scanned code ("<7-character kind><record code>"), each
// stored as a file in the folder the ERP configures for its kind and registered in the kind's
// table. One transaction over the list; each photo's row inside a savepoint, so a photo whose
// file or row fails is skipped alone (logged) and the others commit.
#include <map>
#include <optional>
#include <stdexcept>

#include "common/text.h"
#include "methods/fieldservice/fieldservice.h"
#include "methods/fieldservice/sql.h"
#include "server/sql_text.h"
#include "server/upload_frame.h"
#include "transfer/utFotos.h"

namespace syncservice::methods::fieldservice {
namespace {

using namespace transfer;
namespace fs = std::filesystem;

enum class Registro { Fornecedor, Operador, Produto, Cliente };

struct Tipo {
    std::string_view prefixo;
    Registro registro;
    std::string_view tipoCadastro;      // vTipoCadastro
    std::string_view descTipoCadastro;  // vDescTipoCadastro
    std::string_view infixo;            // file name: sequence + infix + code + ".jpg" (supplier kinds)
};

// "LGPDFOR" (a supplier's personal-data document) is served like the supplier kind: its code
// is the supplier's code.
constexpr Tipo kTipos[] = {
    {"ENTRADA", Registro::Fornecedor, "E", "Entrada", "_ENTRADA_"},
    {"COPAGAR", Registro::Fornecedor, "P", "C. Pagar", "_PAGAR_"},
    {"FORNECE", Registro::Fornecedor, "F", "Fornecedor", "_FORNECEDOR_"},
    {"COLETA_", Registro::Fornecedor, "C", "Coleta", "_FORNECEDOR_"},
    {"SERVTER", Registro::Fornecedor, "ST", "Serviço de terceiro", "_SERVTER_"},
    {"LGPDFOR", Registro::Fornecedor, "LG", "LGPD", ""},
    {"OPERADO", Registro::Operador, "O", "Operador", ""},
    {"PRODUTO", Registro::Produto, "PR", "Produto", ""},
    {"LGPDCLI", Registro::Cliente, "LC", "LGPD - Cliente", ""},
};

const Tipo* findTipo(std::string_view prefixo) {
    for (const auto& t : kTipos)
        if (t.prefixo == prefixo) return &t;
    return nullptr;
}

// The first `n` characters and the rest.
std::pair<std::string, std::string> splitAt(const std::string& text, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < text.size(); ++k) i += std::max<std::size_t>(1, utf8Length(text, i));
    i = std::min(i, text.size());
    return {text.substr(0, i), text.substr(i)};
}

// Per call: the folder settings, read once when a photo needs them.
class FolderSettings {
public:
    explicit FolderSettings(server::Call& call) : call_(call) {}
    const std::string& get(const char* key) {
        auto it = values_.find(key);
        if (it == values_.end()) it = values_.emplace(key, call_.parameter(key)).first;
        return it->second;
    }

private:
    server::Call& call_;
    std::map<std::string, std::string, std::less<>> values_;
};

// Where the folder `vPasta` + `vAbaixo` (an ERP folder parameter and names below it) is written:
// through the confinement, so nothing below its root is reached through a link.
server::WritePlace LocalPasta(server::Call& call, const std::string& vPasta, const std::string& vAbaixo = {}) {
    try {
        return call.erpFolder(vPasta, vAbaixo);
    } catch (const server::PathRefused& e) {
        throw std::runtime_error("Pasta inválida: '" + vPasta + vAbaixo + "' (" + e.what() + ")");
    }
}

// Creates the folder with its parents when it does not exist (taken back with the upload when it
// fails); its place. A folder that cannot be reached or made ends the upload.
server::WritePlace CriaPasta(server::Call& call, server::UploadContext& ctx, const std::string& vPasta,
                             const std::string& vAbaixo = {}) {
    const server::WritePlace place = LocalPasta(call, vPasta, vAbaixo);
    try {
        ctx.makeFolder(place);
    } catch (const std::exception& e) {
        throw std::runtime_error("Não foi possível criar a pasta: " + vPasta + vAbaixo + " (" + e.what() + ")");
    }
    return place;
}

void requireFileCode(const std::string& code, const char* what, bool emptyAllowed) {
    if ((emptyAllowed && code.empty()) || server::isPlainCode(code, server::CodeChars::WithDots)) return;
    throw std::invalid_argument(std::string(what) + " inválido para nome de arquivo: '" + code.substr(0, 64) + "'");
}

}  // namespace

std::string RetornaCodigoFornecedor(server::Call& call, const std::string& vTipo, const std::string& vCodigo) {
    if (vTipo == "ENTRADA") return call.firstText(sql::fornecedor_entrada, {db::Value::text(vCodigo)});
    if (vTipo == "COPAGAR") return call.firstText(sql::fornecedor_pagar, {db::Value::text(vCodigo)});
    if (vTipo == "FORNECE" || vTipo == "LGPDFOR")
        return call.firstText(sql::fornecedor_fornecedor, {db::Value::text(vCodigo)});
    if (vTipo == "SERVTER") {
        const auto semi = vCodigo.find(';');
        const std::string servico = vCodigo.substr(0, semi);
        const std::string fornecedor = semi == std::string::npos ? std::string() : vCodigo.substr(semi + 1);
        return call.firstText(sql::fornecedor_servter, {db::Value::text(servico), db::Value::text(fornecedor)});
    }
    return call.firstText(sql::fornecedor_coleta, {db::Value::text(vCodigo)});
}

namespace {

void writePhotos(server::Call& call, server::UploadContext& ctx, const TListaFotos& list) {
    FolderSettings settings(call);
    for (const auto& F : list.FListaFotos) {
        auto [vTipoScanner, vCodigoScanner] = splitAt(F.FScanner, 7);
        const Tipo* tipo = findTipo(vTipoScanner);
        if (!tipo) continue;  // a kind the service does not file: skipped silently

        std::string vCaminhoFoto, vNomeFoto, vCodigoSEQ, vCodigoFornecedor;
        std::optional<server::WritePlace> pasta;  // the local place of vCaminhoFoto
        switch (tipo->registro) {
            case Registro::Fornecedor: {
                vCodigoFornecedor = RetornaCodigoFornecedor(call, vTipoScanner, vCodigoScanner);
                if (vCodigoFornecedor.empty()) continue;  // a record without supplier: skipped silently
                std::string codigoArquivo = vCodigoScanner;
                for (auto& c : codigoArquivo)
                    if (c == ';') c = '_';
                requireFileCode(codigoArquivo, "Código lido", true);
                requireFileCode(vCodigoFornecedor, "Código do fornecedor", false);
                vCaminhoFoto = settings.get("CAMINHO_DADOS_CLIENTE");
                CriaPasta(call, ctx, vCaminhoFoto);
                pasta = CriaPasta(call, ctx, vCaminhoFoto, "Fornecedor\\" + vCodigoFornecedor);
                vCaminhoFoto += "Fornecedor\\" + vCodigoFornecedor;
                vCodigoSEQ = call.nextCode("SEQ_DADOS_CAD_FORNECEDOR");
                vNomeFoto = tipo->prefixo == "LGPDFOR"
                                ? "LGPD_" + codigoArquivo + "_" + vCodigoSEQ + ".jpg"
                                : vCodigoSEQ + std::string(tipo->infixo) + codigoArquivo + ".jpg";
                break;
            }
            case Registro::Operador:
                requireFileCode(F.FCd_Operador, "Código do operador", false);
                vCaminhoFoto = settings.get("CAMINHO_FOTO_OPERADOR");
                pasta = CriaPasta(call, ctx, vCaminhoFoto);
                vNomeFoto = "Foto_" + F.FCd_Operador + ".jpg";
                break;
            case Registro::Produto:
                requireFileCode(vCodigoScanner, "Código lido", true);
                vCaminhoFoto = settings.get("CAMINHO_IMAGEM_PRODUTO");
                pasta = CriaPasta(call, ctx, vCaminhoFoto);
                vCodigoSEQ = call.nextCode("SEQ_DADOS_CAD_FORNECEDOR");
                vNomeFoto = vCodigoSEQ + "_Produto_" + vCodigoScanner + ".jpg";
                break;
            case Registro::Cliente: {
                requireFileCode(vCodigoScanner, "Código lido", true);
                const std::string documento = call.firstText(
                    sql::documento_lgpd, {db::Value::text(settings.get("CODIGO_DOCUMENTO_LGPD"))});
                vCaminhoFoto = settings.get("CAMINHO_DADOS_CLIENTE");
                pasta = CriaPasta(call, ctx, vCaminhoFoto, vCodigoScanner + "\\" + documento);
                vCaminhoFoto += vCodigoScanner + "\\" + documento;
                vCodigoSEQ = call.nextCode("SEQ_DADOS_CADASTRAIS_CLIENTE");
                vNomeFoto = "LGPD_" + vCodigoScanner + "_" + vCodigoSEQ + ".jpg";
                break;
            }
        }

        // PInsereAnexo: the file, then its row. A photo that fails is logged and skipped; its row
        // is undone, its file (when it was written) stays with the upload's files: in place after
        // the commit, deleted with the others when the upload fails.
        const std::string caminho = vCaminhoFoto + "\\" + vNomeFoto;
        const std::string descricao = std::string(tipo->descTipoCadastro);
        bool staged = false;
        try {
            const server::Stream foto = server::DecodeFile(F.FFoto);
            ctx.stageFile(*pasta, vNomeFoto, foto.bytes, caminho);
            staged = true;
            ctx.inSavepoint([&] {
                switch (tipo->registro) {
                    case Registro::Fornecedor: {
                        const std::string chave =
                            tipo->prefixo == "SERVTER" ? vCodigoScanner.substr(0, vCodigoScanner.find(';')) : vCodigoScanner;
                        ctx.execute(sql::anexo_fornecedor_insere,
                                    {db::Value::text(vCodigoSEQ), db::Value::text(vCodigoFornecedor),
                                     db::Value::text(std::string(tipo->tipoCadastro)), db::Value::text(chave),
                                     db::Value::text(caminho), db::Value::text(F.FCd_Operador),
                                     db::Value::text(F.FNome_Arquivo.empty() ? vNomeFoto : F.FNome_Arquivo)});
                        break;
                    }
                    case Registro::Operador:
                        ctx.execute(sql::operador_foto, {db::Value::text(vNomeFoto), db::Value::text(F.FCd_Operador)});
                        break;
                    case Registro::Produto:
                        ctx.execute(sql::imagem_produto_insere, {db::Value::text(vCodigoSEQ),
                                                                 db::Value::text(vCodigoScanner), db::Value::text(caminho)});
                        break;
                    case Registro::Cliente:
                        ctx.execute(sql::lgpd_cliente_insere, {db::Value::text(vCodigoSEQ),
                                                               db::Value::text(vCodigoScanner), db::Value::text(caminho)});
                        break;
                }
            });
            call.log("Gravando Tipo: " + descricao + " - " + vCodigoScanner + " |Foto: " + caminho);
        } catch (const std::exception& e) {
            if (!staged) ctx.nameUnwrittenFile(caminho);
            call.log("ERRO - Tipo: " + descricao + " - " + vCodigoScanner + " |Foto: " + caminho + " |Erro: " +
                         e.what());
        }
    }
}

}  // namespace
}  // namespace syncservice::methods::fieldservice

namespace syncservice::methods {
using namespace server;


bool SincronizarFotos(Call& call, const JsonValue& JSONFotos) {
    static const UploadPlan<transfer::TListaFotos> plan{
        .method = "SincronizarFotos",
        .openingLog = "Criando variáveis para receber fotos...",
        .missingListLog = "Lista Fotos não associada!",
        .fromJson = &transfer::JSONToFotos,
        .commitLog = {},
        .hyphens = 28,
        .deletedFileLog = "Deletando arquivo : ",
    };
    return runUpload(call, JSONFotos, plan, [&call](UploadContext& ctx, const transfer::TListaFotos& list) {
        methods::fieldservice::writePhotos(call, ctx, list);
    });
}

}  // namespace syncservice::methods
