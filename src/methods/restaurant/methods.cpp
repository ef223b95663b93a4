// The restaurant domain's remote methods: name, function and parameter names, one line each.
#include "methods/method_table.h"
#include "methods/restaurant/restaurant.h"

namespace syncservice::methods {

// Registers seven list downloads through addList, each with its getter, its JSON converter and
// kStandard, then five plain methods through c.add.
void declareRestaurantMethods(server::Catalogue& c) {
    addList(c, "Mesa", &GetListaMesa, &transfer::MesaToJSON, kStandard);
    addList(c, "Comanda", &GetListaComanda, &transfer::ComandaToJSON, kStandard);
    addList(c, "ProdutoComplemento", &GetListaProdutoComplemento, &transfer::ProdutoComplementoToJSON, kStandard);
    // The restaurant products, groups and pictures reuse the general converters ProdutoToJSON,
    // Grupo_ProdutoToJSON and Imagem_ProdutoToJSON rather than restaurant-specific ones.
    addList(c, "Produto_Restaurante", &GetListaProduto_Restaurante, &transfer::ProdutoToJSON, kStandard);
    addList(c, "Grupo_Restaurante", &GetListaGrupo_Restaurante, &transfer::Grupo_ProdutoToJSON, kStandard);
    addList(c, "ImagemProduto_Restaurante", &GetListaImagemProduto_Restaurante, &transfer::Imagem_ProdutoToJSON, kStandard);
    addList(c, "Produto_Semana", &GetListaProduto_Semana, &transfer::Produto_SemanaToJSON, kStandard);
    // The names in braces are the method's parameter names, in the same order as the function's
    // parameters after the Call.
    c.add("SincronizarControleClienteComanda", &SincronizarControleClienteComanda, {"JSONControleClienteComanda"});
    c.add("SincronizarLancamento", &SincronizarLancamento, {"JSONLancamento"});
    c.add("SincronizarFechamentoRestaurante", &SincronizarFechamentoRestaurante, {"JSONFechamentoRestaurante"});
    c.add("VerificaStatusComandaMesa", &VerificaStatusComandaMesa, {"vTipoMov", "vTipo", "vCodigo"});
    c.add("SolicitaFechamentoRestaurante", &SolicitaFechamentoRestaurante, {"vCdOperador", "vMensagem"});
}

}  // namespace syncservice::methods
