/*
 * Parses uploaded restaurant launches, complements nested, through the unmarshal template using
 * the caller's read limits.
 */
#include "transfer/utLancamento.h"

#include "transfer/json_reader.h"

namespace syncservice::transfer {

std::unique_ptr<TListaLancamento> JSONToLancamento(std::string_view json, const ReadLimits& limits) {
    return unmarshal<TListaLancamento>(json, limits);
}

}  // namespace syncservice::transfer
