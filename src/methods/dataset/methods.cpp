// The dataset domain's remote methods: name, function and parameter names, one line each.
#include "methods/method_table.h"
#include "methods/dataset/retorna_select.h"

namespace syncservice::methods {

void declareDatasetMethods(server::Catalogue& c) {
    c.add("RetornaSelect", &dataset::RetornaSelect, {"vTipo", "vWhere", "vOperador", "vOutrasInformacoes", "vOutrasInformacoes2", "vOutrasInformacoes3"});
}

}  // namespace syncservice::methods
