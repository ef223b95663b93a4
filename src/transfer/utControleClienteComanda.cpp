/*
 * Parses tab-customer links sent by a device, forwarding text and limits to unmarshal; the
 * returned list is caller-owned.
 */
#include "transfer/utControleClienteComanda.h"

#include "transfer/json_reader.h"

namespace syncservice::transfer {

std::unique_ptr<TListaControleClienteComanda> JSONToControleClienteComanda(std::string_view json, const ReadLimits& limits) {
    return unmarshal<TListaControleClienteComanda>(json, limits);
}

}  // namespace syncservice::transfer
