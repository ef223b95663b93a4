/*
 * Both overloads pass the supplier list pointer, null included, straight to the shared marshal
 * helper, which builds the download JSON.
 */
#include "transfer/utFornecedor.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string FornecedorToJSON(const TListaFornecedor* lista) { return marshal(lista); }
void FornecedorToJSON(const TListaFornecedor* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
