/*
 * Parses an uploaded checked-collection document via unmarshal with the given limits; the caller
 * owns the returned list.
 */
#include "transfer/utColetaConferido.h"

#include "transfer/json_reader.h"

namespace syncservice::transfer {

std::unique_ptr<TListaColetaConferido> JSONToColetaConferido(std::string_view json, const ReadLimits& limits) {
    return unmarshal<TListaColetaConferido>(json, limits);
}

}  // namespace syncservice::transfer
