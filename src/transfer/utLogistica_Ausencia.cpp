/*
 * Parses uploaded failed-delivery attempts, photos nested, by forwarding the text and read limits
 * to the unmarshal template.
 */
#include "transfer/utLogistica_Ausencia.h"

#include "transfer/json_reader.h"

namespace syncservice::transfer {

std::unique_ptr<TListaLogistica_Ausencia> JSONToLogistica_Ausencia(std::string_view json, const ReadLimits& limits) {
    return unmarshal<TListaLogistica_Ausencia>(json, limits);
}

}  // namespace syncservice::transfer
