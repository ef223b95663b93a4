// The collection domain's remote methods: name, function and parameter names, one line each.
#include "methods/method_table.h"
#include "methods/collection/collection.h"

namespace syncservice::methods {

// Registers the collection methods in catalogue c. Seven lists go through addList, each with its
// fetch function and JSON writer, and the upload goes through c.add.
void declareCollectionMethods(server::Catalogue& c) {
    // Coleta alone is given kColeta instead of kStandard; its fetch function takes vTipoColeta
    // besides the standard parameters.
    addList(c, "Coleta", &GetListaColeta, &transfer::ColetaToJSON, kColeta);
    addList(c, "ColetaNota", &GetListaColetaNota, &transfer::ColetaNotaToJSON, kStandard);
    addList(c, "ColetaTipo", &GetListaColetaTipo, &transfer::ColetaTipoToJSON, kStandard);
    addList(c, "ColetaProduto", &GetListaColetaProduto, &transfer::ColetaProdutoToJSON, kStandard);
    addList(c, "ColetaProdutoCliente", &GetListaColetaProdutoCliente, &transfer::ColetaProdutoClienteToJSON, kStandard);
    addList(c, "ItemColetaReciclado", &GetListaItemColetaReciclado, &transfer::ItemColetaRecicladoToJSON, kStandard);
    addList(c, "ItemColetaResiduo", &GetListaItemColetaResiduo, &transfer::ItemColetaResiduoToJSON, kStandard);
    // The single parameter name matches SincronizarColeta's JSON parameter.
    c.add("SincronizarColeta", &SincronizarColeta, {"JSONColetaConferido"});
}

}  // namespace syncservice::methods
