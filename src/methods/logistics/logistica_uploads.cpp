// What the logistics application sends back (finished deliveries, failed attempts, odometer
// readings) and the designation of deliveries by a scanned key.
//
// The three uploads run on the upload frame: their parameters are read inside the transaction,
// and the pictures they carry go to folders below the ERP's image folder (parameter
// CAMINHO_IMAGEM, mapped to a local folder through path-map), staged on the upload's WriteSet: a
// failed upload leaves none of its files and none of the folders it made behind, and never
// destroys a file an earlier upload wrote (a delivery's signature keeps its name from one upload
// to the next). A failure names the signatures first, then the photos.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "common/regional.h"
#include "methods/logistics/logistica.h"
#include "methods/logistics/sql.h"
#include "server/confine.h"
#include "server/upload_frame.h"
#include "transfer/utKM_Informado.h"
#include "transfer/utLogistica_Ausencia.h"

namespace syncservice::methods {
namespace {

namespace sql = logistics::sql;
using server::Call;
using server::UploadContext;
using namespace transfer;

// The failure names the files of an upload group by group: the signatures, then the photos.
enum FileGroup : unsigned { kSignatures = 0, kPhotos = 1 };

// Decodes the Base64 picture and stages it as `name` in `folder`; `erpPath` names it in the log.
// A picture that cannot be decoded or written is named among the call's files all the same.
void stagePicture(UploadContext& ctx, FileGroup group, const std::string& erpPath, const server::WritePlace& folder,
                  const std::string& name, std::string_view base64) {
    bool staged = false;
    try {
        const server::Stream bytes = server::DecodeFile(base64);
        try {
            ctx.stageFile(folder, name, bytes.bytes, erpPath, group);
            staged = true;
        } catch (const std::exception& e) {
            throw std::runtime_error("cannot write the file " + erpPath + ": " + e.what());
        }
    } catch (...) {
        if (!staged) ctx.nameUnwrittenFile(erpPath, group);
        throw;
    }
}

// An ERP folder below the image folder and its local place, created when missing.
struct PictureFolder {
    std::string erp;  // "<root>\Logistica\Fotos\"
    server::WritePlace local;
};

// The image folder (CAMINHO_IMAGEM without its last backslash) and the folders below it.
class ImageRoot {
public:
    ImageRoot(Call& call, UploadContext& ctx, std::string root) : call_(call), ctx_(ctx), root_(std::move(root)) {
        if (!root_.empty() && root_.back() == '\\') root_.pop_back();
    }
    // root + `below`, created with its parents when missing (the folders made are taken back when
    // the upload fails). An empty image folder never becomes the root of the file system: it
    // fails when a picture needs it.
    PictureFolder folder(const std::string& below) const {
        PictureFolder f{root_ + below, {}};
        if (root_.empty()) throw std::runtime_error("parameter CAMINHO_IMAGEM is empty: no folder for " + below);
        f.local = call_.erpFolder(root_, below);
        ctx_.makeFolder(f.local);
        return f;
    }
    // The folder made ready at the start of an upload, when it can be: a folder that cannot be
    // had (no image folder, no mapping, not creatable) fails only the first picture that needs it.
    void prepare(const std::string& below) const noexcept {
        try {
            if (!root_.empty()) folder(below);
        } catch (const std::exception&) {
        }
    }

private:
    Call& call_;
    UploadContext& ctx_;
    std::string root_;
};

// A code that names a file: a plain code (the gate's rule).
const std::string& fileCode(const std::string& code, const char* what) {
    if (!server::isPlainCode(code)) throw std::invalid_argument(std::string(what) + " \"" + code.substr(0, 64) + "\" is not a plain code");
    return code;
}

// An integer typed on a device, as the ERP's conversion reads it.
std::int64_t integerText(const std::string& text) {
    std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    bool ok = i < text.size() && text.size() - i <= 18;
    for (std::size_t k = i; ok && k < text.size(); ++k) ok = text[k] >= '0' && text[k] <= '9';
    if (!ok) throw std::invalid_argument("'" + text.substr(0, 64) + "' is not a valid integer value");
    return std::stoll(text);
}

// A quantity typed on a device ("12,5"; "12.5" read the same way).
double quantityText(const std::string& text) {
    const auto v = regional::parseDecimal(text);
    if (!v || !std::isfinite(*v)) throw std::invalid_argument("'" + text.substr(0, 64) + "' is not a valid floating point value");
    return *v;
}

// A computed quantity as an exact decimal with the digits the ERP keeps (15 significant).
db::Value quantityValue(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return db::Value::decimal(buf);
}

// A parameter's value (VALOR), read inside the upload's transaction.
std::string parameter(Call& call, const char* key) { return call.firstText(sql::parametro_valor, {db::Value::text(key)}); }

void requireDelivery(Call& call, const std::string& code) {
    if (call.query(sql::logistica_existe, {db::Value::text(code)}).empty())
        throw std::runtime_error("Logística " + code.substr(0, 64) + " não encontrada");
}

// One row of the item table of a delivery.
struct ItemRow {
    std::int64_t NREG_ITENS = 0;
    std::int64_t NREG_CONFERENCIA = 0;
    std::string CD_PRODUTO;
    double QUANTIDADE = 0;
    double QUANTIDADE_ORIGINAL = 0;
};

// The undelivered rest of a delivery (or what it delivered beyond the expected) goes to a new
// pickup request, copied from the delivery's own, and to lines of the delivery the database
// makes for it; the delivery's lines are lowered to what was delivered. Each line that changed is
// handled once.
void GravaLogistica(Call& call, UploadContext& ctx, const TLogistica& logistica,
                    const std::vector<ItemRow>& itens) {
    std::vector<const ItemRow*> changed;
    for (const auto& row : itens)
        if (row.QUANTIDADE != row.QUANTIDADE_ORIGINAL) changed.push_back(&row);
    if (changed.empty()) return;

    const db::Query pedido = call.query(sql::retirada_pedido, {db::Value::text(logistica.FCd_Retirada)});
    if (pedido.empty())
        throw std::runtime_error("Logística " + logistica.FCd_Logistica + ": pedido de retirada \"" +
                                 logistica.FCd_Retirada.substr(0, 64) + "\" não encontrado");
    const std::string novo = call.nextCode("SEQ_RETIRADA_PEDIDO");
    auto col = [&](const char* name) { return pedido.value(0, name); };
    ctx.execute(sql::copia_retirada_pedido,
                {db::Value::text(novo), col("CD_CLIENTE"), col("CD_CLIENTE_AUTORIZADO"), col("CHAVE"), col("SEQUENCIA"),
                 col("TIPO"), col("NO_CLIENTE"), col("CPF"), col("RG"), col("CD_DOCUMENTO"), col("SOLICITACAO_COLETA"),
                 col("PESSOA"), col("CD_OPERADOR"), col("CD_TRANSPORTADORA")});
    const db::Query nova = call.query(sql::logistica_da_retirada, {db::Value::text(novo)});
    if (nova.empty())
        throw std::runtime_error("Logística " + logistica.FCd_Logistica + ": o pedido de retirada " + novo +
                                 " não gerou logística");
    const db::Value novaLogistica = nova.value(0, "CD_LOGISTICA");
    for (const ItemRow* row : changed) {
        ctx.execute(sql::item_restante, {novaLogistica, db::Value::text(row->CD_PRODUTO),
                                         quantityValue(row->QUANTIDADE_ORIGINAL - row->QUANTIDADE),
                                         db::Value::integer(row->NREG_ITENS), db::Value::integer(row->NREG_CONFERENCIA)});
        ctx.execute(sql::item_entregue, {quantityValue(row->QUANTIDADE), db::Value::text(logistica.FCd_Logistica),
                                         db::Value::text(row->CD_PRODUTO), db::Value::integer(row->NREG_ITENS)});
    }
}

}  // namespace
}  // namespace syncservice::methods

namespace syncservice::methods {
using namespace server;


using namespace methods;

bool SincronizarLogistica(Call& call, const JsonValue& JSONLogistica) {
    std::string last;
    const UploadPlan<transfer::TListaLogistica> plan{
        .method = "SincronizarLogistica",
        .openingLog = "Criando variáveis para receber logísticas...",
        .missingListLog = "Lista logística não associada!",
        .fromJson = &transfer::JSONToLogistica,
        .commitLog = [&last](const auto&) { return "Commit - Logística " + last + " processada com êxito !"; },
        .hyphens = 28,
        .deletedFileLog = "Deletando arquivo : ",
        .movedFileByLabel = true,
    };
    return runUpload(call, JSONLogistica, plan, [&](UploadContext& ctx, const transfer::TListaLogistica& list) {
        const bool validaRomaneio = parameter(call, "AO_UTILIZA_CONTROLE_ROMANEIO") == "S";
        const ImageRoot root(call, ctx, parameter(call, "CAMINHO_IMAGEM"));
        root.prepare("\\Logistica\\");
        for (const auto& logistica : list.FListaLogistica) {
            const std::string& codigo = logistica.FCd_Logistica;
            requireDelivery(call, codigo);
            std::vector<ItemRow> itens;
            for (const auto& item : logistica.FItensLogistica)
                itens.push_back({integerText(item.FNreg_Itens), integerText(item.FNreg_Conferencia), item.FCd_Produto,
                                 quantityText(item.FQuantidade), quantityText(item.FQuantidade_Original)});
            GravaLogistica(call, ctx, logistica, itens);

            if (logistica.FStatus == "F") {
                ctx.execute(sql::finaliza_logistica,
                            {db::Value::text(logistica.FAssinatura_Romaneio), db::Value::text(logistica.FDt_Entrega),
                             db::Value::text(logistica.FObs_Entrega), db::Value::text(logistica.FLatitude),
                             db::Value::text(logistica.FLongitude), db::Value::text(validaRomaneio ? "S" : "N"),
                             db::Value::text(codigo)});
                for (const auto& item : logistica.FItensLogistica)
                    ctx.execute(sql::item_finalizado,
                                {deviceNumber(item.FQuantidade), db::Value::text(codigo), db::Value::text(item.FNreg_Itens),
                                 db::Value::text(item.FNreg_Conferencia)});
            }

            if (!logistica.FAssinatura_Imagem.empty()) {
                const auto folder = root.folder("\\Logistica\\Assinatura\\");
                const std::string name = "Assinatura_" + fileCode(codigo, "delivery code") + ".jpg";
                stagePicture(ctx, kSignatures, folder.erp + name, folder.local, name, logistica.FAssinatura_Imagem);
                call.log("Gravando imagem da assinatura: " + folder.erp + name);
                ctx.execute(sql::assinatura_logistica, {db::Value::text(name), db::Value::text(codigo)});
            }

            for (const auto& foto : logistica.FLogisticaFoto) {
                const std::string cdFoto = call.nextCode("SEQ_LOGISTICA_FOTO");
                const auto folder = root.folder("\\Logistica\\Fotos\\");
                const std::string name = "Imagem_" + cdFoto + ".jpg";
                stagePicture(ctx, kPhotos, folder.erp + name, folder.local, name, foto.FFoto);
                call.log("Gravando foto da logística: " + codigo + " - Foto: " + folder.erp + name);
                ctx.execute(sql::foto_logistica,
                            {db::Value::text(cdFoto), db::Value::text(codigo), db::Value::text(logistica.FCd_Transportadora),
                             db::Value::text(foto.FDt_Foto), db::Value::text(name), db::Value::text(foto.FLatitude),
                             db::Value::text(foto.FLongitude), db::Value::text(foto.FTipo_Foto)});
            }
            last = codigo;
        }
    });
}

bool SincronizarLogisticaAusencia(Call& call, const JsonValue& JSONLogisticaAusencia) {
    std::string last;
    const UploadPlan<transfer::TListaLogistica_Ausencia> plan{
        .method = "SincronizarLogistica_Ausencia",
        .openingLog = "Criando variáveis para receber ausências das logisticas...",
        .missingListLog = "Lista logística ausência não associada!",
        .fromJson = &transfer::JSONToLogistica_Ausencia,
        .commitLog = [&last](const auto&) { return "Commit - Logística ausência " + last + " processada com êxito !"; },
        .hyphens = 28,
        .deletedFileLog = "Deletando arquivo : ",
        .movedFileByLabel = true,
    };
    return runUpload(call, JSONLogisticaAusencia, plan,
                     [&](UploadContext& ctx, const transfer::TListaLogistica_Ausencia& list) {
        const ImageRoot root(call, ctx, parameter(call, "CAMINHO_IMAGEM"));
        root.prepare("\\Logistica\\Fotos\\");
        for (const auto& ausencia : list.FListaLogistica_Ausencia) {
            const std::string& codigo = ausencia.FCd_Logistica;
            requireDelivery(call, codigo);
            const std::string cdAusencia = call.nextCode("SEQ_LOGISTICA_AUSENCIA");
            ctx.execute(sql::ausencia, {db::Value::text(cdAusencia), db::Value::text(codigo),
                                        db::Value::text(ausencia.FCd_Transportadora), db::Value::text(ausencia.FDt_Entrega),
                                        db::Value::text(ausencia.FObservacao), db::Value::text(ausencia.FLatitude),
                                        db::Value::text(ausencia.FLongitude)});
            for (const auto& foto : ausencia.FLogistica_Ausencia_foto) {
                const std::string cdFoto = call.nextCode("SEQ_LOGISTICA_FOTO");
                const auto folder = root.folder("\\Logistica\\Fotos\\");
                const std::string name = "Ausencia_" + fileCode(codigo, "delivery code") + "_" + cdFoto + ".jpg";
                stagePicture(ctx, kPhotos, folder.erp + name, folder.local, name, foto.FFoto);
                call.log("Gravando ausência da logística: " + codigo + " - Foto: " + folder.erp + name);
                ctx.execute(sql::foto_ausencia,
                            {db::Value::text(cdFoto), db::Value::text(codigo), db::Value::text(ausencia.FCd_Transportadora),
                             db::Value::text(cdAusencia), db::Value::text(foto.FDt_Foto), db::Value::text(name),
                             db::Value::text(foto.FLatitude), db::Value::text(foto.FLongitude)});
            }
            last = codigo;
        }
    });
}

bool SincronizarKM_Informado(Call& call, const JsonValue& JSONKM_Informado) {
    std::string last;
    const UploadPlan<transfer::TListaKM_Informado> plan{
        .method = "SincronizarKM_Informado",
        .openingLog = "Criando variáveis para receber KM dos veículos...",
        .missingListLog = "Lista KM Informado não associado!",
        .fromJson = &transfer::JSONToKM_Informado,
        .commitLog = [&last](const auto&) { return "Commit - Km informado " + last + " processada com êxito !"; },
        .hyphens = 28,
        .deletedFileLog = "Deletando arquivo : ",
        .movedFileByLabel = true,
    };
    return runUpload(call, JSONKM_Informado, plan, [&](UploadContext& ctx, const transfer::TListaKM_Informado& list) {
        const ImageRoot root(call, ctx, parameter(call, "CAMINHO_IMAGEM"));
        root.prepare("\\Logistica\\KM_Veiculos\\");
        for (const auto& km : list.FListaKM_Informado) {
            const std::string codigo = call.nextCode("SEQ_CONTROLE_KM_VEICULO");
            db::Value caminho;
            if (!km.FFoto.empty()) {
                const auto folder = root.folder("\\Logistica\\KM_Veiculos\\");
                const std::string name = "KM_VEICULO_" + codigo + ".jpg";
                stagePicture(ctx, kPhotos, folder.erp + name, folder.local, name, km.FFoto);
                call.log("Gravando Km do veículo: " + km.FNreg_Veiculo + " - Foto: " + folder.erp + name);
                caminho = db::Value::text("\\Logistica\\KM_Veiculos\\" + name);
            } else {
                call.log("Gravando Km do veículo: " + km.FNreg_Veiculo + " Sem imagem");
            }
            ctx.execute(sql::km_veiculo, {db::Value::text(codigo), db::Value::text(km.FCd_Transportadora),
                                          db::Value::text(km.FNreg_Veiculo), db::Value::text(km.FData), caminho,
                                          deviceNumber(km.FKM)});
            last = codigo;
        }
    });
}

std::string DesignaLogisticaTransportadora(Call& call, const std::string& vCdTransportadora, const std::string& vChave) {
    // The key: two characters of kind, a two-digit sequence, then the code. Nothing is caught: a
    // key without its sequence and database errors reach the caller.
    const std::string prefixo = vChave.substr(0, 2);
    // A key shorter than its four characters of kind and sequence fails like one without digits.
    const std::int64_t sequencia = integerText(vChave.size() >= 4 ? vChave.substr(2, 2) : vChave.substr(std::min<std::size_t>(2, vChave.size())) + " ");
    const std::string codigo = vChave.size() > 4 ? vChave.substr(4) : std::string();

    std::vector<db::Value> encontradas;
    auto search = [&](const NamedStatement& statement, std::vector<db::Value> values) {
        const db::Query q = call.query(statement, std::move(values));
        for (std::size_t row = 0; row < q.rowCount(); ++row) encontradas.push_back(q.value(row, "CD_LOGISTICA"));
    };
    if (prefixo == "VL")
        search(sql::busca_volume, {db::Value::text(codigo)});
    else if (prefixo == "OR")
        search(sql::busca_orcamento, {db::Value::text(std::to_string(sequencia)), db::Value::text(codigo)});
    else if (prefixo == "VB")
        search(sql::busca_venda_balcao, {db::Value::text(codigo)});
    else if (prefixo == "LO")
        search(sql::busca_logistica, {db::Value::text(codigo)});
    // Any other kind finds nothing.

    if (!encontradas.empty()) {
        if (call.query(sql::transportadora_existe, {db::Value::text(vCdTransportadora)}).empty())
            throw std::runtime_error("Transportadora \"" + vCdTransportadora.substr(0, 64) + "\" não encontrada");
        call.executeForKeys(sql::designa_logisticas, encontradas, {db::Value::text(vCdTransportadora)});
    }
    const bool ok = !encontradas.empty();
    std::string tipo = prefixo;
    for (auto& c : tipo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (tipo == "VL") return ok ? "0Volume designado com sucesso" : "1Volume não encontrado para designação";
    if (tipo == "OR") return ok ? "0Orçamento designado com sucesso" : "1Orçamento não encontrado para designação";
    if (tipo == "VB") return ok ? "0Venda balcão designado com sucesso" : "1Venda balcão não encontrada para designação";
    return ok ? "0Logística designada com sucesso" : "1Logística não encontrada para designação";
}

}  // namespace syncservice::methods
