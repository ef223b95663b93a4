#include "methods/inventory/inventory.h"

#include <stdexcept>

#include "methods/inventory/sql.h"
#include "server/download_frame.h"
#include "server/sql_text.h"
#include "server/upload_frame.h"
#include "transfer/utInventario_conferido.h"

namespace syncservice::methods {
namespace {

using server::FieldColumn;
using namespace transfer;

constexpr FieldColumn<TInventario> kInventario[] = {
    {&TInventario::FNr_Inventario, "NR_INVENTARIO"},
    {&TInventario::FDt_Inventario, "DT_INVENTARIO"},
    {&TInventario::FCd_Estoque, "CD_ESTOQUE"},
    {&TInventario::FDescricao, "DESCRICAO"},
};

constexpr FieldColumn<TItensInventario> kItem[] = {
    {&TItensInventario::FNreg, "NREG"},
    {&TItensInventario::FCd_Produto, "CD_PRODUTO"},
    {&TItensInventario::FCd_Produto_Original, "CD_PRODUTO_ORIGINAL"},
    {&TItensInventario::FDescricao, "NO_PRODUTO"},
    {&TItensInventario::FQtd_Conferida, "QTD_CONFERIDA"},
    {&TItensInventario::FDsPlano_Contas, "DS_PLANO_CONTAS"},
    {&TItensInventario::FDsEndereco, "ENDERECO"},
    {&TItensInventario::FDsGrupo, "DS_GRUPO"},
    {&TItensInventario::FDsFabricante, "NOME_FABRICANTE"},
};

constexpr server::NestedList<TInventario, TItensInventario> kItens{
    inventory::sql::itens_inventario, "NR_INVENTARIO", "NR_INVENTARIO", &TInventario::FItensInventario, kItem};

constexpr FieldColumn<TInventario_barra> kBarra[] = {
    {&TInventario_barra::FCd_Produto, "CD_PRODUTO"},
    {&TInventario_barra::FCd_Produto_Original, "CD_PRODUTO_ORIGINAL"},
    {&TInventario_barra::FDescricao, "DESCRICAO"},
    {&TInventario_barra::FCodigo_Barra, "CODIGO_BARRA"},
    {&TInventario_barra::FQuantidade, "QUANTIDADE"},
};

db::Value blockMark(const std::string& vNrInventario) { return db::Value::text("I-" + vNrInventario); }

// Adds the scanned quantity to the product's item of the inventory, or makes the item, and marks
// the product as blocked by the inventory.
void PInsereProdutoLeitor(server::Call& call, const std::string& vNrInventario, const db::Value& vCdProduto,
                          const db::Value& vCdUnidade, const db::Value& vQtd, const db::Value& vVlCusto) {
    const db::Query item = call.query(inventory::sql::item_inventario_produto, {db::Value::text(vNrInventario), vCdProduto});
    if (!item.empty()) {
        const db::Value vNreg = item.value(0, "NREG");
        call.execute(inventory::sql::soma_contagem_item, {vQtd, vQtd, vNreg});
    } else {
        call.execute(inventory::sql::insere_item_inventario,
                      {db::Value::text(vNrInventario), vCdProduto, vCdProduto, vCdUnidade, vQtd, vVlCusto, vQtd});
    }
    call.execute(inventory::sql::bloqueia_produto, {blockMark(vNrInventario), vCdProduto});
}

}  // namespace

std::unique_ptr<TListaInventario> GetListaInventario(server::Call& call, const std::string&,
                                                     const std::string&, const std::string& vTipo, int vInicio,
                                                     int vFim) {
    server::DownloadPlan<TInventario> plan;
    plan.statement = inventory::sql::inventarios;
    plan.filterColumn = "NR_INVENTARIO";
    plan.fields = kInventario;
    plan.rowLog = "Obtendo inventário: {NR_INVENTARIO}";
    plan.countLog = "Preparando para receber inventário. Total: {QTD}";
    plan.closingLog = "Inventário estoque - Processo Finalizado.";
    plan.nestedLists = {kItens};
    return server::runDownload<TListaInventario>(call, vTipo, vInicio, vFim, plan);
}

std::unique_ptr<TListaInventario_barra> GetListaInventario_barra(server::Call& call, const std::string&,
                                                                 const std::string&, const std::string& vTipo,
                                                                 int vInicio, int vFim) {
    server::DownloadPlan<TInventario_barra> plan;
    plan.framing = server::Framing::Unpaged;
    plan.statement = inventory::sql::codigos_barra_inventario;
    plan.filterColumn = "CD_PRODUTO";
    plan.fields = kBarra;
    plan.rowLog = "Obtendo Produto: {CD_PRODUTO} - {DESCRICAO} - Código barra: {CODIGO_BARRA}";
    plan.countLog = "Preparando para receber códigos de barra. Total: {QTD}";
    plan.closingLog = "Códigos de barra - Processo Finalizado.";
    return server::runDownload<TListaInventario_barra>(call, vTipo, vInicio, vFim, plan);
}

}  // namespace syncservice::methods

namespace syncservice::methods {
using namespace server;



bool SincronizarInventario(Call& call, const JsonValue& JSONInventario_Conferido) {
    static const UploadPlan<transfer::TListaInventario_conferido> plan{
        .method = "SincronizarInventario",
        .openingLog = "Criando variáveis para receber conferência de inventário...",
        .missingListLog = "Lista inventário preenchido não associada!",
        .fromJson = &transfer::JSONToInventario_conferido,
        .commitLog = {},
        .hyphens = 28,
    };
    // The count replaces the stored one; FNreg is not used and no block mark is written.
    return runUpload(call, JSONInventario_Conferido, plan,
                     [](UploadContext& ctx, const transfer::TInventario_conferido& item) {
                         const db::Value qtd = deviceNumber(item.FQuantidade);
                         ctx.execute(methods::inventory::sql::conferencia_item,
                                     {qtd, qtd, db::Value::text(item.FCd_Produto),
                                      db::Value::text(item.FNr_Inventario)});
                     });
}

bool AtualizaProdutoInventario(Call& call, const std::string& vNreg, const std::string& vNrInventario,
                                  const std::string& vCdProduto, const std::string& vQuantidade) {
    // Each statement commits by itself: when the block mark fails, the count stays set.
    try {
        const db::Value qtd = deviceNumber(vQuantidade);
        call.execute(methods::inventory::sql::contagem_item, {qtd, qtd, db::Value::text(vNreg)});
        call.execute(methods::inventory::sql::bloqueia_produto,
                               {methods::blockMark(vNrInventario), db::Value::text(vCdProduto)});
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool RetornaQtdProdutoInventario(Call& call, const std::string& vCodigoBusca, const std::string& vNrInventario) {
    namespace sql = methods::inventory::sql;
    const db::Query inventario = call.query(sql::estoque_inventario, {db::Value::text(vNrInventario)});
    if (inventario.empty())
        throw std::runtime_error("inventory \"" + vNrInventario.substr(0, 64) + "\" does not exist");
    const db::Value vEstoque = inventario.value(0, "CD_ESTOQUE");
    const db::Value vId = inventario.value(0, "ID");
    const db::Value code = db::Value::text(vCodigoBusca);

    // Tried in this order until one finds exactly one product: package bar code, bar code, serial
    // number, product codes. The first two look only at products held in the inventory's stock.
    struct Search {
        const server::NamedStatement& statement;
        bool stockJoin;
        int codeMarkers;
    };
    const Search searches[] = {
        {sql::busca_embalagem, true, 1},
        {sql::busca_codigo_barra, true, 1},
        {sql::busca_numero_serie, false, 1},
        {sql::busca_codigo_produto, false, 4},
    };
    for (const auto& search : searches) {
        const bool custoEmpresa = call.parameter("AO_UTILIZA_CUSTO_INDIVIDUAL_EMPRESA") == "S";
        std::vector<db::Value> values{custoEmpresa ? vId : db::Value::null(), vEstoque};
        if (search.stockJoin) values.push_back(vEstoque);
        for (int i = 0; i < search.codeMarkers; ++i) values.push_back(code);
        const db::Query q = call.query(search.statement, std::move(values));
        if (q.rowCount() == 1) {
            // Numbers are read the way the rest of the service reads them: a NULL package
            // quantity or cost is 0, so it cannot turn a count already made into NULL.
            auto number = [&](const char* column) {
                const db::Value v = q.value(0, column);
                return v.isNull() ? db::Value::integer(0) : v;
            };
            const db::Value produto = q.value(0, "CD_PRODUTO");
            // The count and the block mark commit together, and scans of one product wait for
            // each other: a retry after a failed mark does not count twice, and two first scans
            // do not make two items.
            call.inTransaction([&] {
                call.query(sql::trava_produto, {produto});
                methods::PInsereProdutoLeitor(call, vNrInventario, produto, q.value(0, "UNIDADE_ESTOQUE"),
                                              number("QTD"), number("VL_CUSTO"));
            });
            return true;
        }
    }
    return false;
}

}  // namespace syncservice::methods
