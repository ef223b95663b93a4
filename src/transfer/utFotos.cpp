/*
 * Parses uploaded photo lists by passing the text and read limits unchanged to the unmarshal
 * template.
 */
#include "transfer/utFotos.h"

#include "transfer/json_reader.h"

namespace syncservice::transfer {

std::unique_ptr<TListaFotos> JSONToFotos(std::string_view json, const ReadLimits& limits) {
    return unmarshal<TListaFotos>(json, limits);
}

}  // namespace syncservice::transfer
