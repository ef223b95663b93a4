// The sales catalogue downloads: products, groups, stock, price tables, scaled prices, bar codes
// and product pictures, each a plan for the download frame.
#include "methods/sales/catalogo.h"

#include <optional>

#include "common/regional.h"
#include "methods/sales/sql.h"
#include "server/download_frame.h"
#include "server/picture_download.h"
#include "server/pictures.h"

namespace syncservice::methods {
namespace {

using server::FieldColumn;
using namespace transfer;

// Maps each product field to the result column it is read from; FValor and FMenorValor are both
// filled from VL_VENDA, so a downloaded product carries the same number in both.
constexpr FieldColumn<TProduto> kProduto[] = {
    {&TProduto::FCd_Produto, "CD_PRODUTO"},
    {&TProduto::FCd_Original, "CD_PRODUTO_ORIGINAL"},
    {&TProduto::FCd_Barra, "CODIGO_BARRA"},
    {&TProduto::FNo_Produto, "NO_PRODUTO"},
    {&TProduto::FValor, "VL_VENDA"},
    {&TProduto::FMenorValor, "VL_VENDA"},
    {&TProduto::FCd_Grupo, "CD_GRUPO"},
    {&TProduto::FQtd_Minima, "QTD_MINIMA"},
    {&TProduto::FAo_Multiplo_Venda_Minima, "AO_MULTIPLO_VENDA_MINIMA"},
    {&TProduto::FQtd_Estoque, "QTD_ESTOQUE"},
    {&TProduto::FVl_Custo, "VL_CUSTO"},
    {&TProduto::FCd_Estoque, "CD_ESTOQUE"},
    {&TProduto::FDinamico1, "DINAMICO1"},
    {&TProduto::FDinamico2, "DINAMICO2"},
    {&TProduto::FDinamico3, "DINAMICO3"},
    {&TProduto::FDinamico4, "DINAMICO4"},
    {&TProduto::FDinamico5, "DINAMICO5"},
    {&TProduto::FDinamico6, "DINAMICO6"},
    {&TProduto::FDinamico7, "DINAMICO7"},
    {&TProduto::FDinamico8, "DINAMICO8"},
    {&TProduto::FCd_Plano_Contas_Produto, "CD_PLANO_CONTAS_PRODUTO"},
    {&TProduto::FObriga_Observacao_Venda_Mobile, "OBRIGA_OBSERVACAO_VENDA_MOBILE"},
    {&TProduto::FCd_Adicional, "CD_PRODUTO_ADICIONAL"},
};

// Group rows send the DS_GRUPO column as the group name.
constexpr FieldColumn<TGrupo_Produto> kGrupo[] = {
    {&TGrupo_Produto::FCd_Grupo, "CD_GRUPO"},
    {&TGrupo_Produto::FNo_Grupo, "DS_GRUPO"},
};

// Stock rows carry only the product code and its quantity.
constexpr FieldColumn<TEstoque> kEstoque[] = {
    {&TEstoque::FCd_Produto, "CD_PRODUTO"},
    {&TEstoque::FQuantidade, "QTD_ESTOQUE"},
};

// Price table fields, read from the columns that catalogo_tabela_preco returns.
constexpr FieldColumn<TTabela_Preco> kTabela[] = {
    {&TTabela_Preco::FAo_Vl_Custo, "AO_VL_CUSTO"},
    {&TTabela_Preco::FLucro_Produto, "LUCRO_PRODUTO"},
    {&TTabela_Preco::FNreg_Itens, "NREG_ITENS"},
    {&TTabela_Preco::FCd_Tabela, "COD_TABELA"},
    {&TTabela_Preco::FCd_Grupo, "CD_GRUPO"},
    {&TTabela_Preco::FCd_Categoria, "CD_CATEGORIA"},
    {&TTabela_Preco::FSupervisao, "SUPERVISAO"},
    {&TTabela_Preco::FNivel_Aprovacao, "NIVEL_APROVACAO"},
    {&TTabela_Preco::FCor, "COR"},
};

// A scaled product row holds only its code; its tiers come from kFaixas.
constexpr FieldColumn<TEscalonado> kEscalonado[] = {
    {&TEscalonado::FCd_Produto, "CD_PRODUTO"},
};

// One tier of a scaled price: the quantity range and the unit price that applies inside it.
constexpr FieldColumn<TEscalonadoItens> kFaixa[] = {
    {&TEscalonadoItens::FCd_Escalonado, "CD_ESCALONADO"},
    {&TEscalonadoItens::FQtd_Minima, "QTD_MINIMA"},
    {&TEscalonadoItens::FQtd_Maxima, "QTD_MAXIMA"},
    {&TEscalonadoItens::FValor, "VL_VENDA_ESCALONADO"},
};

// Fills TEscalonado::FEscalonadoItens from the rows of catalogo_escalonado_faixas, using kFaixa's
// columns and naming CD_PRODUTO on both the product and the tier side.
constexpr server::NestedList<TEscalonado, TEscalonadoItens> kFaixas{
    sales::sql::catalogo_escalonado_faixas, "CD_PRODUTO", "CD_PRODUTO", &TEscalonado::FEscalonadoItens, kFaixa};

// Bar code rows also carry a quantity column alongside the code.
constexpr FieldColumn<TCodigo_Barra> kCodigoBarra[] = {
    {&TCodigo_Barra::FCd_Produto, "CD_PRODUTO"},
    {&TCodigo_Barra::FCodigo_Barra, "CODIGO_BARRA"},
    {&TCodigo_Barra::FQuantidade, "QUANTIDADE"},
};

// Only the product code and LINHA are mapped here; FQtd_Imagem is set through the plan's
// countField, and the picture itself is handled by withPictures.
constexpr FieldColumn<TImagem_Produto> kImagem[] = {
    {&TImagem_Produto::FCd_Produto, "CD_PRODUTO"},
    {&TImagem_Produto::FLinha, "LINHA"},
};

}  // namespace

// The operator code is bound as text in most catalogue statements and also names a picture folder,
// so only an optional minus sign followed by 1 to 38 decimal digits passes; for example "-12" and
// "7" pass, while "-", "12a" and " 7" throw ParamError.
void checkOperatorCode(const std::string& vCd_Operador) {
    // An empty code is let through unchecked.
    if (vCd_Operador.empty()) return;
    // Counts the characters after an optional leading minus; for "-12" this gives 2, and the digit
    // scan below then starts at index 1.
    const std::size_t digits = vCd_Operador.size() - (vCd_Operador[0] == '-' ? 1 : 0);
    // The quoted value in the error is cut to 64 characters, so an overlong argument cannot swell
    // the message.
    if (digits == 0 || digits > 38 ||
        vCd_Operador.find_first_not_of("0123456789", vCd_Operador.size() - digits) != std::string::npos)
        throw server::ParamError("parameter vCd_Operador expects an operator code (a whole number), got \"" +
                                 vCd_Operador.substr(0, 64) + "\"");
}

// vData is unnamed and ignored; runDownload applies vTipo, vInicio and vFim to the plan, which
// uses CD_PRODUTO as its filter column.
std::unique_ptr<TListaProduto> GetListaProduto(server::Call& call, const std::string&,
                                               const std::string& vCd_Operador, const std::string& vTipo,
                                               int vInicio, int vFim) {
    // The check runs before any query, so a bad code fails the call without touching the database.
    checkOperatorCode(vCd_Operador);
    server::DownloadPlan<TProduto> plan;
    plan.statement = sales::sql::catalogo_produtos;
    plan.params = {db::Value::text(vCd_Operador)};
    plan.filterColumn = "CD_PRODUTO";
    plan.fields = kProduto;
    plan.rowLog = "Obtendo Produto: {NO_PRODUTO}";
    plan.countLog = "Preparando para receber produtos. Total: {QTD}";
    plan.closingLog = "Produto - Processo Finalizado.";
    plan.hyphens = 30;
    return server::runDownload<TListaProduto>(call, vTipo, vInicio, vFim, plan);
}

// Same shape as GetListaProduto, but filtered and logged by group.
std::unique_ptr<TListaGrupo_Produto> GetListaGrupo_Produto(server::Call& call, const std::string&,
                                                           const std::string& vCd_Operador, const std::string& vTipo,
                                                           int vInicio, int vFim) {
    checkOperatorCode(vCd_Operador);
    server::DownloadPlan<TGrupo_Produto> plan;
    plan.statement = sales::sql::catalogo_grupos;
    plan.params = {db::Value::text(vCd_Operador)};
    plan.filterColumn = "CD_GRUPO";
    plan.fields = kGrupo;
    plan.rowLog = "Obtendo grupo: {DS_GRUPO}";
    plan.countLog = "Preparando para receber grupo. Total: {QTD}";
    plan.closingLog = "Atualização de grupo de produto - Processo Finalizado.";
    return server::runDownload<TListaGrupo_Produto>(call, vTipo, vInicio, vFim, plan);
}

// The operator's stock, one row per product with its quantity.
std::unique_ptr<TListaEstoque> GetListaEstoque(server::Call& call, const std::string&,
                                               const std::string& vCd_Operador, const std::string& vTipo,
                                               int vInicio, int vFim) {
    checkOperatorCode(vCd_Operador);
    server::DownloadPlan<TEstoque> plan;
    plan.statement = sales::sql::catalogo_estoque;
    plan.params = {db::Value::text(vCd_Operador)};
    plan.filterColumn = "CD_PRODUTO";
    plan.fields = kEstoque;
    plan.rowLog = "Obtendo estoque do produto: {CD_PRODUTO}";
    plan.countLog = "Preparando para receber estoque. Total: {QTD}";
    plan.closingLog = "Atualização de estoque - Processo Finalizado.";
    return server::runDownload<TListaEstoque>(call, vTipo, vInicio, vFim, plan);
}

// Unlike the other builders, this one runs a query of its own before the download, because the
// price table statement needs the operator's attributes rather than the operator code.
std::unique_ptr<TListaTabela_Preco> GetListaTabela_Preco(server::Call& call, const std::string& vData,
                                                         const std::string& vCd_Operador, const std::string& vTipo,
                                                         int vInicio, int vFim) {
    checkOperatorCode(vCd_Operador);
    call.log("Inicializando tabela preço - Data: " + vData);

    // The operator's supervision flag, approval level and category. The level is bound as a
    // number; an empty one (or an unknown operator) reads as 0.
    const db::Query op = call.query(sales::sql::catalogo_operador_tabela, {db::Value::text(vCd_Operador)});
    // The approval level starts at integer 0; it is replaced only when the operator row exists and
    // its level is not null, so a missing operator and an empty level both bind 0.
    db::Value supervisao, nivel = db::Value::integer(0), categoria;
    if (!op.empty()) {
        supervisao = op.value(0, "SUPERVISAO");
        if (!op.value(0, "NIVEL_APROVACAO").isNull()) nivel = op.value(0, "NIVEL_APROVACAO");
        categoria = op.value(0, "CD_CATEGORIA");
    }

    // The server's date, as the validity of the tables is judged on it.
    regional::DateTime hoje = regional::nowLocal();
    // Clearing the time leaves midnight of the server's current day, so the validity check
    // compares whole days rather than the time of the call.
    hoje.hour = hoje.minute = hoje.second = 0;

    server::DownloadPlan<TTabela_Preco> plan;
    plan.statement = sales::sql::catalogo_tabela_preco;
    // Parameters are positional: today is bound twice and the supervision flag twice, in the order
    // the placeholders appear in catalogo_tabela_preco; reordering this list changes what each
    // placeholder receives.
    plan.params = {db::Value::dateTime(hoje), db::Value::dateTime(hoje), supervisao, supervisao, nivel, categoria};
    plan.filterColumn = "CD_GRUPO";
    plan.fields = kTabela;
    plan.rowLog = "Obtendo tabela de preço: {COD_TABELA}";
    plan.countLog = "Preparando para receber tabela de preço. Total: {QTD}";
    plan.closingLog = "Tabela de preço - Processo Finalizado.";
    return server::runDownload<TListaTabela_Preco>(call, vTipo, vInicio, vFim, plan);
}

// Each scaled product comes with its tiers attached through plan.nestedLists.
std::unique_ptr<TListaEscalonado> GetListaEscalonado(server::Call& call, const std::string&,
                                                     const std::string& vCd_Operador, const std::string& vTipo,
                                                     int vInicio, int vFim) {
    checkOperatorCode(vCd_Operador);
    server::DownloadPlan<TEscalonado> plan;
    plan.statement = sales::sql::catalogo_escalonado;
    plan.params = {db::Value::text(vCd_Operador)};
    plan.filterColumn = "CD_PRODUTO";
    plan.fields = kEscalonado;
    plan.rowLog = "Obtendo produto escalonado: {CD_PRODUTO}";
    plan.countLog = "Preparando para receber escalonado. Total: {QTD}";
    plan.closingLog = "Produtos escalonados - Processo Finalizado.";
    plan.nestedLists = {kFaixas};
    return server::runDownload<TListaEscalonado>(call, vTipo, vInicio, vFim, plan);
}

// Both vData and vCd_Operador are unnamed: the statement takes no parameters and there is no
// operator check, so every operator receives the same list.
std::unique_ptr<TListaCodigo_Barra> GetListaCodigo_Barra(server::Call& call, const std::string&,
                                                         const std::string&, const std::string& vTipo, int vInicio,
                                                         int vFim) {
    server::DownloadPlan<TCodigo_Barra> plan;
    plan.statement = sales::sql::catalogo_codigo_barra;
    plan.filterColumn = "CD_PRODUTO";
    plan.fields = kCodigoBarra;
    plan.rowLog = "Obtendo código de barra: {CODIGO_BARRA}";
    plan.countLog = "Preparando para receber código de barra. Total: {QTD}";
    plan.closingLog = "Código de barra - Processo Finalizado.";
    return server::runDownload<TListaCodigo_Barra>(call, vTipo, vInicio, vFim, plan);
}

// Takes no vData, unlike the other builders.
std::unique_ptr<TListaImagem_Produto> GetListaImagem_Produto(server::Call& call,
                                                             const std::string& vCd_Operador,
                                                             const std::string& vTipo, int vInicio, int vFim) {
    // The operator code names a folder: a plain code, checked before anything runs.
    checkOperatorCode(vCd_Operador);
    // A second check comes from the picture store, because the code is also used as a folder name;
    // it is skipped for an empty code.
    if (!vCd_Operador.empty()) server::PictureStore::checkOperator(vCd_Operador);
    // Declared in this scope and handed to withPictures empty, so whatever it holds stays alive
    // until runDownload has returned.
    std::optional<server::PictureFolder> folder;

    server::DownloadPlan<TImagem_Produto> plan;
    plan.statement = sales::sql::catalogo_imagens;
    plan.params = {db::Value::text(vCd_Operador)};
    // Pictures are filtered by the IMAGEM column, not by product code.
    plan.filterColumn = "IMAGEM";
    plan.fields = kImagem;
    // The number of pictures is written into each item's FQtd_Imagem.
    plan.countField = &TImagem_Produto::FQtd_Imagem;
    plan.rowLog = "{LINHA} - Obtendo imagem: {IMAGEM} do produto: {CD_PRODUTO}";
    plan.countLog = "Preparando para receber imagens. Total: {QTD}";
    plan.closingLog = "Atualização de imagens de produto - Processo Finalizado.";
    // withPictures receives the plan, the operator code, the IMAGEM column and the folder before
    // the download runs; calling it after runDownload would leave the returned list without its
    // pictures.
    server::withPictures(call, plan, vCd_Operador, "IMAGEM", folder);
    return server::runDownload<TListaImagem_Produto>(call, vTipo, vInicio, vFim, plan);
}

}  // namespace syncservice::methods
