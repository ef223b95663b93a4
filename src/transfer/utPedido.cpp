/*
 * Parses an uploaded order document into an owned TListaPedido by passing the JSON and the read
 * limits to the shared reader.
 */
#include "transfer/utPedido.h"

#include "transfer/json_reader.h"

namespace syncservice::transfer {

std::unique_ptr<TListaPedido> JSONToPedido(std::string_view json, const ReadLimits& limits) {
    return unmarshal<TListaPedido>(json, limits);
}

}  // namespace syncservice::transfer
