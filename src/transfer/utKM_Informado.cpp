/*
 * Parses uploaded vehicle-mileage lists by forwarding the text and read limits to the unmarshal
 * template.
 */
#include "transfer/utKM_Informado.h"

#include "transfer/json_reader.h"

namespace syncservice::transfer {

std::unique_ptr<TListaKM_Informado> JSONToKM_Informado(std::string_view json, const ReadLimits& limits) {
    return unmarshal<TListaKM_Informado>(json, limits);
}

}  // namespace syncservice::transfer
