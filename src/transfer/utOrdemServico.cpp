/*
 * Converts service-order lists in both directions: downloads are serialized by the shared marshal
 * helper and uploads parsed by the unmarshal template, both on the same TListaOrdemServico classes
 * with their nested appropriations, worked time and photos.
 */
#include "transfer/utOrdemServico.h"

#include "transfer/json_writer.h"
#include "transfer/json_reader.h"

namespace syncservice::transfer {

std::string OrdemServicoToJSON(const TListaOrdemServico* lista) { return marshal(lista); }
void OrdemServicoToJSON(const TListaOrdemServico* lista, std::string& out) { marshal(lista, out); }
std::unique_ptr<TListaOrdemServico> JSONToOrdemServico(std::string_view json, const ReadLimits& limits) {
    return unmarshal<TListaOrdemServico>(json, limits);
}

}  // namespace syncservice::transfer
