// SincronizarColeta: checked collections with item statuses, classifications, remarks and photos.
#include <filesystem>
#include <stdexcept>

#include "methods/collection/collection.h"
#include "methods/collection/sql.h"
#include "server/confine.h"
#include "server/path_map.h"
#include "server/sql_text.h"
#include "server/upload_frame.h"
#include "transfer/utColetaConferido.h"

namespace syncservice::methods {
namespace {

using namespace transfer;
namespace sql = collection::sql;

// The folder of the collection photos: the product image folder with one trailing '\' removed,
// then "\Coletas\" (as the ERP names it), and its local place. A folder that cannot be had (no
// parameter, no mapping, not creatable) fails the first photo that needs it, not the upload
// without photos.
struct PhotoRoot {
    std::string erp;
    server::WritePlace local;
    std::string problem;
};

PhotoRoot photoRoot(server::Call& call, server::UploadContext& ctx) {
    PhotoRoot root;
    const db::Query caminho = call.query(sql::caminho_imagem);
    std::string folder = caminho.empty() ? std::string() : caminho.text(0, "VALOR");
    if (!folder.empty() && folder.back() == '\\') folder.pop_back();
    root.erp = folder + "\\Coletas\\";
    if (folder.empty()) {
        root.problem = "the parameter CAMINHO_IMAGEM_PRODUTO names no folder for the collection photos";
        return root;
    }
    try {
        root.local = call.erpFolder(folder, "\\Coletas\\");
        ctx.makeFolder(root.local);
    } catch (const std::exception& e) {
        root.problem = e.what();
    }
    return root;
}

void requirePlainCode(std::string_view what, const std::string& text) {
    if (!server::isPlainCode(text))
        throw std::invalid_argument(std::string(what) + " \"" + text.substr(0, 64) + "\" is not a plain code");
}

void writeColeta(server::Call& call, server::UploadContext& ctx, const PhotoRoot& root,
                 const TColetaConferido& coleta) {
    using db::Value;
    const bool reciclado = coleta.FTipo == "R";
    const Value cdColeta = Value::text(coleta.FCd_Coleta);
    if (reciclado) ctx.execute(sql::confere_peso_nota, {Value::text(coleta.FConfere_Peso_Nota), cdColeta});

    for (const auto& item : coleta.FItemColetaConferido)
        ctx.execute(reciclado ? sql::status_item_reciclado : sql::status_item_residuo,
                    {Value::text(item.FStatus), Value::text(item.FCd_Item)});

    for (const auto& c : coleta.FItemColetaRecClass)
        ctx.execute(sql::insere_classificacao, {Value::text(c.FCd_Item), Value::text(c.FCd_Coleta_Tipo_Classificacao)});

    if (reciclado) {
        for (const auto& o : coleta.FColetaObservacaoReciclado)
            ctx.execute(sql::insere_obs_reciclado,
                        {Value::text(o.FCd_Coleta_Nota_Classificacao), Value::text(o.FCd_Item_Coleta_Reciclado),
                         Value::text(o.FObservacao), Value::text(o.FDt_Observacao), Value::text(o.FCd_Operador)});
    } else {
        for (const auto& o : coleta.FColetaObservacaoResiduo)
            ctx.execute(sql::insere_obs_residuo, {cdColeta, Value::text(o.FObservacao), Value::text(o.FDt_Observacao),
                                                  Value::text(o.FCd_Operador)});
    }

    for (const auto& foto : coleta.FFotoColetaConferido) {
        // Device codes name the folders: plain codes only, and never a way out of the root.
        const bool itemFolder = coleta.FTipo != "S";
        requirePlainCode("collection code", coleta.FCd_Coleta);
        requirePlainCode("collection kind", coleta.FTipo);
        if (itemFolder) requirePlainCode("item code", foto.FCd_Item_Coleta_Reciclado);
        if (!root.problem.empty()) throw std::runtime_error(root.problem);

        const std::string code = call.query(sql::proximo_foto).text(0, "QTD");

        std::string relative = coleta.FCd_Coleta + "\\" + coleta.FTipo + "\\";
        if (itemFolder) relative += foto.FCd_Item_Coleta_Reciclado + "\\";
        const server::WritePlace folder = root.local.inside(relative);
        ctx.makeFolder(folder);
        const std::string fileName = "Imagem_" + code + ".jpg";
        const std::string erpPath = root.erp + relative + fileName;
        // The file counts among the call's files before it is written: a photo that does not
        // decode or cannot be written is named with the others when the upload fails.
        try {
            ctx.stageFile(folder, fileName, server::DecodeFile(foto.FFoto).bytes, erpPath);
        } catch (...) {
            ctx.nameUnwrittenFile(erpPath);
            throw;
        }
        call.log("Gravando foto da coleta: " + coleta.FCd_Coleta + " - Foto: " + root.erp + fileName);
        ctx.execute(sql::insere_foto, {Value::text(code), cdColeta, Value::text(foto.FDt_Foto), Value::text(erpPath),
                                       Value::text(foto.FCd_Item_Coleta_Reciclado)});
    }
}

}  // namespace
}  // namespace syncservice::methods

namespace syncservice::methods {
using namespace server;



bool SincronizarColeta(Call& call, const JsonValue& JSONColetaConferido) {
    using transfer::TListaColetaConferido;
    static const UploadPlan<TListaColetaConferido> plan{
        .method = "SincronizarColeta",
        .openingLog = "Criando variáveis para receber conferência das coletas...",
        .missingListLog = "Lista Coleta conferido não associada!",
        .fromJson = &transfer::JSONToColetaConferido,
        .commitLog =
            [](const TListaColetaConferido& list) {
                const auto& all = list.FListaColetaConferido;
                return "Commit - Coleta " + (all.empty() ? std::string() : all.back().FCd_Coleta) +
                       " processada com êxito !";
            },
        .hyphens = 28,
        .deletedFileLog = "Deletando arquivo : ",
    };
    return runUpload(call, JSONColetaConferido, plan, [&call](UploadContext& ctx, const TListaColetaConferido& list) {
        const methods::PhotoRoot root = methods::photoRoot(call, ctx);
        for (const auto& coleta : list.FListaColetaConferido) methods::writeColeta(call, ctx, root, coleta);
    });
}

}  // namespace syncservice::methods
