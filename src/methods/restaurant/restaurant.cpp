/*
 * Serves the restaurant devices. Seven downloads (tables, tabs, complements, products, weekly
 * products, groups and product pictures) each build a server::DownloadPlan and run it through
 * server::runDownload; the group and picture downloads first attach a picture folder with
 * server::withPictures. Three uploads go through server::runUpload, whose element lambda writes
 * each list element through the UploadContext: customer links to tabs, launches with their items
 * and complements, and closing requests that also block the closed tabs or tables.
 * VerificaStatusComandaMesa answers with an empty string or a refusal text, and
 * SolicitaFechamentoRestaurante calls a messaging procedure. The uploads whose commit log names
 * the last code written build their plan on each call, because it captures locals by reference.
 */
#include "methods/restaurant/restaurant.h"

#include <optional>
#include <string_view>

#include "methods/restaurant/sql.h"
#include "server/download_frame.h"
#include "server/picture_download.h"
#include "server/pictures.h"
#include "server/sql_text.h"
#include "server/upload_frame.h"
#include "transfer/utControleClienteComanda.h"
#include "transfer/utFechamentoRestaurante.h"
#include "transfer/utLancamento.h"

namespace syncservice::methods {
namespace {

using server::FieldColumn;
using namespace transfer;
namespace sql = restaurant::sql;

// Tables are filtered on CD_LOCAL_REST and logged by DESCRICAO.
constexpr FieldColumn<TMesa> kMesa[] = {
    {&TMesa::FCd_Local_Rest, "CD_LOCAL_REST"},
    {&TMesa::FNr_Local_Rest, "NR_LOCAL_REST"},
    {&TMesa::FDescricao, "DESCRICAO"},
};

// Tabs carry both an internal code, CD_COMANDA, and the printed number, NR_COMANDA. The download
// filters on the code and logs the number.
constexpr FieldColumn<TComanda> kComanda[] = {
    {&TComanda::FCd_Comanda, "CD_COMANDA"},
    {&TComanda::FNr_Comanda, "NR_COMANDA"},
};

// Each complement is tied to a product through CD_PRODUTO, and carries its own price in VALOR.
constexpr FieldColumn<TProdutoComplemento> kComplemento[] = {
    {&TProdutoComplemento::FCd_Produto_Complemento, "CD_PRODUTO_COMPLEMENTO"},
    {&TProdutoComplemento::FCd_Produto, "CD_PRODUTO"},
    {&TProdutoComplemento::FDescricao, "DESCRICAO"},
    {&TProdutoComplemento::FValor, "VALOR"},
};

// The price comes from VL_VENDA and the barcode from CODIGO_BARRA. Stock quantity and stock code
// come with each product row.
constexpr FieldColumn<TProduto> kProduto[] = {
    {&TProduto::FCd_Produto, "CD_PRODUTO"},
    {&TProduto::FCd_Original, "CD_PRODUTO_ORIGINAL"},
    {&TProduto::FCd_Barra, "CODIGO_BARRA"},
    {&TProduto::FNo_Produto, "NO_PRODUTO"},
    {&TProduto::FValor, "VL_VENDA"},
    {&TProduto::FCd_Grupo, "CD_GRUPO"},
    {&TProduto::FQtd_Minima, "QTD_MINIMA"},
    {&TProduto::FAo_Multiplo_Venda_Minima, "AO_MULTIPLO_VENDA_MINIMA"},
    {&TProduto::FQtd_Estoque, "QTD_ESTOQUE"},
    {&TProduto::FCd_Estoque, "CD_ESTOQUE"},
};

// One row per product and weekday.
constexpr FieldColumn<TProduto_Semana> kSemana[] = {
    {&TProduto_Semana::FCd_Produto, "CD_PRODUTO"},
    {&TProduto_Semana::FDia_Semana, "DIA_SEMANA"},
};

// Groups are filtered on their description, DS_GRUPO, rather than on CD_GRUPO.
constexpr FieldColumn<TGrupo_Produto> kGrupo[] = {
    {&TGrupo_Produto::FCd_Grupo, "CD_GRUPO"},
    {&TGrupo_Produto::FNo_Grupo, "DS_GRUPO"},
};

// Only the product and the line number are read into fields. The picture itself is handled through
// withPictures on the IMAGEM column.
constexpr FieldColumn<TImagem_Produto> kImagem[] = {
    {&TImagem_Produto::FCd_Produto, "CD_PRODUTO"},
    {&TImagem_Produto::FLinha, "LINHA"},
};

// A shorthand for db::Value::text, shared with the upload methods below through using
// methods::text.
db::Value text(const std::string& s) { return db::Value::text(s); }

}  // namespace

// The first two strings, vData and vCd_Operador, are ignored. The table list does not depend on
// them.
std::unique_ptr<TListaMesa> GetListaMesa(server::Call& call, const std::string&, const std::string&,
                                         const std::string& vTipo, int vInicio, int vFim) {
    server::DownloadPlan<TMesa> plan;
    plan.statement = sql::mesas;
    plan.filterColumn = "CD_LOCAL_REST";
    plan.fields = kMesa;
    plan.rowLog = "Obtendo mesa: {DESCRICAO}";
    plan.countLog = "Preparando para receber mesa. Total: {QTD}";
    plan.closingLog = "Atualização de mesa - Processo Finalizado.";
    return server::runDownload<TListaMesa>(call, vTipo, vInicio, vFim, plan);
}

std::unique_ptr<TListaComanda> GetListaComanda(server::Call& call, const std::string&, const std::string&,
                                               const std::string& vTipo, int vInicio, int vFim) {
    server::DownloadPlan<TComanda> plan;
    plan.statement = sql::comandas;
    plan.filterColumn = "CD_COMANDA";
    plan.fields = kComanda;
    plan.rowLog = "Obtendo comanda: {NR_COMANDA}";
    plan.countLog = "Preparando para receber comanda. Total: {QTD}";
    plan.closingLog = "Atualização de comanda - Processo Finalizado.";
    return server::runDownload<TListaComanda>(call, vTipo, vInicio, vFim, plan);
}

std::unique_ptr<TListaProdutoComplemento> GetListaProdutoComplemento(server::Call& call, const std::string&,
                                                                     const std::string&, const std::string& vTipo,
                                                                     int vInicio, int vFim) {
    server::DownloadPlan<TProdutoComplemento> plan;
    plan.statement = sql::complementos;
    plan.filterColumn = "CD_PRODUTO_COMPLEMENTO";
    plan.fields = kComplemento;
    plan.rowLog = "Obtendo complemento: {DESCRICAO}";
    plan.countLog = "Preparando para receber complementos. Total: {QTD}";
    plan.closingLog = "Atualização de complementos - Processo Finalizado.";
    return server::runDownload<TListaProdutoComplemento>(call, vTipo, vInicio, vFim, plan);
}

// This download and the picture download are the only ones that pass vCd_Operador to their
// statement as a parameter.
std::unique_ptr<TListaProduto> GetListaProduto_Restaurante(server::Call& call, const std::string&,
                                                           const std::string& vCd_Operador, const std::string& vTipo,
                                                           int vInicio, int vFim) {
    server::DownloadPlan<TProduto> plan;
    plan.statement = sql::produtos_restaurante;
    plan.params = {text(vCd_Operador)};
    plan.filterColumn = "CD_PRODUTO";
    plan.fields = kProduto;
    plan.rowLog = "Obtendo Produto: {NO_PRODUTO}";
    plan.countLog = "Preparando para receber produtos. Total: {QTD}";
    plan.closingLog = "Produto - Processo Finalizado.";
    return server::runDownload<TListaProduto>(call, vTipo, vInicio, vFim, plan);
}

std::unique_ptr<TListaProduto_Semana> GetListaProduto_Semana(server::Call& call, const std::string&,
                                                             const std::string&, const std::string& vTipo,
                                                             int vInicio, int vFim) {
    server::DownloadPlan<TProduto_Semana> plan;
    plan.statement = sql::produtos_semana;
    plan.filterColumn = "CD_PRODUTO";
    plan.fields = kSemana;
    // The row log template names NO_PRODUTO, although kSemana reads only CD_PRODUTO and
    // DIA_SEMANA.
    plan.rowLog = "Obtendo Produto da semana: {NO_PRODUTO}";
    plan.countLog = "Preparando para receber produtos da semana. Total: {QTD}";
    plan.closingLog = "Produto semana - Processo Finalizado.";
    return server::runDownload<TListaProduto_Semana>(call, vTipo, vInicio, vFim, plan);
}

// The operator code is checked even when it is empty, unlike the picture download below.
std::unique_ptr<TListaGrupo_Produto> GetListaGrupo_Restaurante(server::Call& call, const std::string&,
                                                               const std::string& vCd_Operador,
                                                               const std::string& vTipo, int vInicio, int vFim) {
    // The operator code names the picture folder only: a plain code, checked before anything runs.
    server::PictureStore::checkOperator(vCd_Operador);
    // Declared before the plan and kept in scope until runDownload returns, so whatever
    // withPictures places in it lasts through the whole download.
    std::optional<server::PictureFolder> folder;
    server::DownloadPlan<TGrupo_Produto> plan;
    plan.statement = sql::grupos_restaurante;
    plan.filterColumn = "DS_GRUPO";
    plan.fields = kGrupo;
    plan.rowLog = "Obtendo grupo: {DS_GRUPO}";
    plan.countLog = "Preparando para receber grupo. Total: {QTD}";
    plan.closingLog = "Atualização de grupo - Processo Finalizado.";
    // The group pictures are taken from the CAMINHO_IMAGEM column, while product pictures use
    // IMAGEM.
    server::withPictures(call, plan, vCd_Operador, "CAMINHO_IMAGEM", folder);
    return server::runDownload<TListaGrupo_Produto>(call, vTipo, vInicio, vFim, plan);
}

// Filters on the IMAGEM column and passes vCd_Operador both to the statement and to the picture
// folder.
std::unique_ptr<TListaImagem_Produto> GetListaImagemProduto_Restaurante(server::Call& call, const std::string&,
                                                                        const std::string& vCd_Operador,
                                                                        const std::string& vTipo, int vInicio,
                                                                        int vFim) {
    // The operator code names the picture folder: a plain code, checked before anything runs (an
    // empty code selects no dish, so no folder is ever made for it, not even for a count).
    if (!vCd_Operador.empty()) server::PictureStore::checkOperator(vCd_Operador);
    std::optional<server::PictureFolder> folder;
    server::DownloadPlan<TImagem_Produto> plan;
    plan.statement = sql::imagens_produto_restaurante;
    plan.params = {text(vCd_Operador)};
    plan.filterColumn = "IMAGEM";
    plan.fields = kImagem;
    // countField names the record member, FQtd_Imagem, that the plan uses for the count of
    // pictures.
    plan.countField = &TImagem_Produto::FQtd_Imagem;
    plan.rowLog = "{LINHA} - Obtendo imagem: {IMAGEM} do produto: {CD_PRODUTO}";
    plan.countLog = "Preparando para receber imagens. Total: {QTD}";
    plan.closingLog = "Atualização de imagens de produto - Processo Finalizado.";
    // Must come after the plan is filled and before runDownload. folder outlives both calls
    // because it is declared in this scope.
    server::withPictures(call, plan, vCd_Operador, "IMAGEM", folder);
    return server::runDownload<TListaImagem_Produto>(call, vTipo, vInicio, vFim, plan);
}

}  // namespace syncservice::methods

namespace syncservice::methods {
using namespace server;


namespace sql = methods::restaurant::sql;
using methods::text;

// Each element gets a fresh code from SEQ_CONTROLE_CLIENTE_REST. The customer record is inserted
// first, and then the tab is linked to that code, so the link always refers to a row written in
// the same transaction.
bool SincronizarControleClienteComanda(Call& call, const JsonValue& JSONControleClienteComanda) {
    using transfer::TControleClienteComanda;
    using transfer::TListaControleClienteComanda;
    // The plan can be static because none of its lambdas captures anything.
    static const UploadPlan<TListaControleClienteComanda> plan{
        .method = "SincronizarControleClienteComanda",
        .openingLog = "Criando variáveis para receber lançamentos do restaurante...",
        .missingListLog = {},
        .fromJson = &transfer::JSONToControleClienteComanda,
        // Names the tab of the last element (none for an empty list).
        .commitLog =
            [](const TListaControleClienteComanda& lista) {
                const auto& all = lista.FListaControleClienteComanda;
                // An empty list still commits, and the message then reads "Commit - Comanda
                // atualizado com êxito !" with an empty code.
                return "Commit - Comanda " + (all.empty() ? std::string() : all.back().FCd_Comanda) +
                       " atualizado com êxito !";
            },
        .hyphens = 28,
    };
    return runUpload(call, JSONControleClienteComanda, plan,
                     [&call](UploadContext& ctx, const TControleClienteComanda& c) {
                         // The code is taken once and used by both statements below. That one
                         // value is what ties the tab to its customer record.
                         const db::Value codigo = text(call.nextCode("SEQ_CONTROLE_CLIENTE_REST"));
                         ctx.execute(sql::insere_controle_cliente, {codigo, text(c.FCd_Cliente), text(c.FNo_Cliente),
                                                                    text(c.FDinamico1), text(c.FDinamico2)});
                         ctx.execute(sql::vincula_comanda, {codigo, text(c.FCd_Comanda)});
                     });
}

bool SincronizarLancamento(Call& call, const JsonValue& JSONLancamento) {
    using transfer::TLancamento;
    using transfer::TListaLancamento;
    // Written by the element lambda and read by commitLog, both by reference. That is why this
    // plan is a local rather than static: a static plan would keep referring to the first call's
    // variable.
    std::string vCodigoLancamento;  // of the last launch written
    UploadPlan<TListaLancamento> plan{
        .method = "SincronizarLancamento",
        .openingLog = "Criando variáveis para receber lançamentos do restaurante...",
        .missingListLog = {},
        .fromJson = &transfer::JSONToLancamento,
        .commitLog = [&](const TListaLancamento&) {
            return "Commit - Lançamento " + vCodigoLancamento + " atualizado com êxito !";
        },
        .hyphens = 28,
    };
    return runUpload(call, JSONLancamento, plan, [&](UploadContext& ctx, const TLancamento& l) {
        // Every launch takes its own sequence value, and the commit message shows only the last
        // one. If the list is empty, the message shows an empty code.
        vCodigoLancamento = call.nextCode("SEQ_LANCAMENTO_REST");
        const db::Value lancamento = text(vCodigoLancamento);
        // The tab's current customer link goes with the launch (none: no tab, or not linked).
        const db::Query comanda = call.query(sql::cliente_comanda, {text(l.FCd_Comanda)});
        // With no row for the tab, the launch is written with a NULL customer link.
        const db::Value cliente = comanda.empty() ? db::Value() : comanda.value(0, "CD_CONTROLE_CLIENTE_REST");
        ctx.execute(sql::insere_lancamento,
                    {lancamento, text(l.FCd_Cliente), text(l.FCd_Comanda), text(l.FCd_Local_Rest), cliente});
        for (const auto& item : l.FItensLancamento) {
            // Each item takes its own code before its complements are written, because each
            // complement row points to that item code.
            const db::Value codigoItem = text(call.nextCode("SEQ_ITENS_LANCAMENTO_REST"));
            // FCd_Operador_Cortesia is accepted and not written.
            ctx.execute(sql::insere_item_lancamento,
                        {codigoItem, lancamento, text(item.FCd_Produto), deviceNumber(item.FQtd_Produto),
                         text(item.FCd_Local_Rest), text(item.FCd_Operador), text(item.FObservacao),
                         text(item.FAo_Cortesia)});
            // Complements are written only with the item's code and the complement's code. Other
            // complement fields are not used.
            for (const auto& complemento : item.FItensLancamentoComplemento)
                ctx.execute(sql::insere_complemento_item, {codigoItem, text(complemento.FCd_Produto_Complemento)});
        }
    });
}

bool SincronizarFechamentoRestaurante(Call& call, const JsonValue& JSONFechamentoRestaurante) {
    using transfer::TFechamentoRestaurante;
    using transfer::TListaFechamentoRestaurante;
    // Filled by the beforeTransaction hook and read by every element. It is captured by reference,
    // so this plan is also rebuilt on each call.
    std::string vAO_TIPO_CONTROLE_RESTAURANTE;
    std::string vCodigoFechamento;  // of the last request written
    UploadPlan<TListaFechamentoRestaurante> plan{
        .method = "SincronizarFechamentoRestaurante",
        .openingLog = "Criando variáveis para receber fechamentos do restaurante...",
        .missingListLog = {},
        .fromJson = &transfer::JSONToFechamentoRestaurante,
        .commitLog = [&](const TListaFechamentoRestaurante&) {
            return "Commit - Fechamento Restaurante " + vCodigoFechamento + " solicitado com êxito !";
        },
        .hyphens = 28,
        .beforeTransaction =
            [&] { vAO_TIPO_CONTROLE_RESTAURANTE = call.parameter("AO_TIPO_CONTROLE_RESTAURANTE"); },
    };
    return runUpload(call, JSONFechamentoRestaurante, plan, [&](UploadContext& ctx, const TFechamentoRestaurante& f) {
        // The request code is the sequence value with "@$" in front. A next value of 57, for
        // example, gives "@$57". The commit log shows the last such code.
        vCodigoFechamento = "@$" + call.nextCode("SEQ_COMESA_CODIGO_BARRA");
        const db::Value codigo = text(vCodigoFechamento);
        ctx.execute(sql::insere_fechamento, {codigo, text(f.FAo_Cobra_Couvert), text(f.FAo_Cobra_Taxa),
                                             deviceNumber(f.FQtd_Pessoa)});
        // Tabs ("C", "A") or tables ("M") are blocked by their numbers; any other kind of
        // control blocks nothing.
        const server::NamedStatement* bloqueio =
            vAO_TIPO_CONTROLE_RESTAURANTE == "C" || vAO_TIPO_CONTROLE_RESTAURANTE == "A" ? &sql::bloqueia_comanda
            : vAO_TIPO_CONTROLE_RESTAURANTE == "M"                                        ? &sql::bloqueia_mesa
                                                                                            : nullptr;
        // The same blocking statement, or none, applies to every item of the request. Each item's
        // FCodigo is both stored with the request and used as the number to block.
        for (const auto& item : f.FItensFechamentoRestaurante) {
            ctx.execute(sql::insere_item_fechamento, {codigo, text(item.FCodigo)});
            // With a control kind other than C, A or M, the items are recorded but nothing is
            // blocked.
            if (bloqueio) ctx.execute(*bloqueio, {text(item.FCodigo)});
        }
    });
}

// An empty answer means the action may go on, and any other text is the reason it may not. A
// LANCAMENTO looks up a tab for vTipo C or A and a table for M; any other vTipo passes. A VINCULO
// always looks up a tab, whatever vTipo is. Any other vTipoMov passes.
std::string VerificaStatusComandaMesa(Call& call, const std::string& vTipoMov, const std::string& vTipo,
                                         const std::string& vCodigo) {
    // Only the exact text "S" counts as blocked.
    auto bloqueada = [](const db::Query& q) { return q.text(0, "AO_BLOQUEADA") == "S"; };
    // A tab is linked when its CD_CONTROLE_CLIENTE_REST text is not empty.
    auto vinculada = [](const db::Query& q) { return !q.text(0, "CD_CONTROLE_CLIENTE_REST").empty(); };
    if (vTipoMov == "LANCAMENTO") {
        if (vTipo == "C" || vTipo == "A") {
            const db::Query q = call.query(sql::status_comanda, {text(vCodigo)});
            if (q.empty()) return "Comanda não encontrada";
            // For a linked tab, the only question left is whether it is blocked.
            if (vinculada(q)) return bloqueada(q) ? "Comanda bloqueada" : "";
            // Not linked: the blocked flag is not looked at.
            if (call.parameter("AO_OBRIGA_VINCULO_COMANDA_CLIENTE") == "S")
                return "Comanda não vinculada ao cliente";
            // An unlinked tab is accepted for a launch unless AO_OBRIGA_VINCULO_COMANDA_CLIENTE is
            // "S".
            return "";
        }
        if (vTipo == "M") {
            const db::Query q = call.query(sql::status_mesa, {text(vCodigo)});
            if (q.empty()) return "Mesa não encontrada";
            // Tables have no customer link, so a table found and not blocked is accepted.
            return bloqueada(q) ? "Mesa bloqueada" : "";
        }
        return "";
    }
    if (vTipoMov == "VINCULO") {
        const db::Query q = call.query(sql::status_comanda, {text(vCodigo)});
        if (q.empty()) return "Comanda não encontrada";
        // Linking refuses a tab that is already linked before looking at the blocked flag, so a
        // tab that is both linked and blocked reports "already linked".
        if (vinculada(q)) return "Comanda já vinculada ao cliente";
        return bloqueada(q) ? "Comanda bloqueada" : "";
    }
    return "";
}

// Only positions 1, 2 and 4 of the procedure are set here. The fourth one gets the literal text
// CD_OPERADOR_MOBILE_AVISO. Any std::exception, not just a db::Error, turns into false.
bool SolicitaFechamentoRestaurante(Call& call, const std::string& vCdOperador, const std::string& vMensagem) {
    try {
        db::StoredProc SP_Gera_Mensagem(call.connection(), "PCK_MOBILE", "P_ENVIA_MENSAGEM_AVISO_MOBILE");
        SP_Gera_Mensagem.prepare();
        SP_Gera_Mensagem.set(1, text(vCdOperador));
        SP_Gera_Mensagem.set(2, text(vMensagem));
        SP_Gera_Mensagem.set(4, text("CD_OPERADOR_MOBILE_AVISO"));
        SP_Gera_Mensagem.execute();
    } catch (const std::exception&) {
        // The device only learns false; nothing is logged.
        return false;
    }
    return true;
}

}  // namespace syncservice::methods
