// The inventory domain's remote methods: name, function and parameter names, one line each.
#include "methods/method_table.h"
#include "methods/inventory/inventory.h"

namespace syncservice::methods {

void declareInventoryMethods(server::Catalogue& c) {
    addList(c, "Inventario", &GetListaInventario, &transfer::InventarioToJSON, kStandard);
    addList(c, "Inventario_barra", &GetListaInventario_barra, &transfer::Inventario_barraToJSON, kStandard);
    c.add("SincronizarInventario", &SincronizarInventario, {"JSONInventario_Conferido"});
    c.add("AtualizaProdutoInventario", &AtualizaProdutoInventario, {"vNreg", "vNrInventario", "vCdProduto", "vQuantidade"});
    c.add("RetornaQtdProdutoInventario", &RetornaQtdProdutoInventario, {"vCodigoBusca", "vNrInventario"});
}

}  // namespace syncservice::methods
