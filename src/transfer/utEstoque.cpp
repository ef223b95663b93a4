/*
 * Serializes a stock-quantity list to JSON by a direct call to marshal in each overload.
 */
#include "transfer/utEstoque.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string EstoqueToJSON(const TListaEstoque* lista) { return marshal(lista); }
void EstoqueToJSON(const TListaEstoque* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
