/*
 * Serializes the basic-data list to JSON; each overload is a single call to marshal.
 */
#include "transfer/utDadosBasico.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string DadosBasicoToJSON(const TListaDadosBasico* lista) { return marshal(lista); }
void DadosBasicoToJSON(const TListaDadosBasico* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
