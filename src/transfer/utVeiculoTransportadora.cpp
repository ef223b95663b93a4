/*
 * Serializes lists of carrier vehicles through the shared JSON writer, either into a freshly built
 * string or into a caller-supplied buffer.
 */
#include "transfer/utVeiculoTransportadora.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string VeiculoTransportadoraToJSON(const TListaVeiculoTransportadora* lista) { return marshal(lista); }
void VeiculoTransportadoraToJSON(const TListaVeiculoTransportadora* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
