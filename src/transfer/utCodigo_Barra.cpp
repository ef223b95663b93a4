/*
 * Serializes a bar-code list through marshal, either into a new string or appended to a buffer.
 */
#include "transfer/utCodigo_Barra.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string Codigo_BarraToJSON(const TListaCodigo_Barra* lista) { return marshal(lista); }
void Codigo_BarraToJSON(const TListaCodigo_Barra* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
