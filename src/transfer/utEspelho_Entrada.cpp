/*
 * Writes stock entries awaiting the receiving check as JSON; both overloads pass the pointer
 * straight to marshal.
 */
#include "transfer/utEspelho_Entrada.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string Espelho_EntradaToJSON(const TListaEspelho_Entrada* lista) { return marshal(lista); }
void Espelho_EntradaToJSON(const TListaEspelho_Entrada* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
