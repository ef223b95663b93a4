/*
 * Parses an uploaded exit-check document, with its nested lines and serial numbers, into an owned
 * list through the shared JSON reader.
 */
#include "transfer/utSincronizaConfSaida.h"

#include "transfer/json_reader.h"

namespace syncservice::transfer {

std::unique_ptr<TListaSincronizaConfSaida> JSONToSincronizaConfSaida(std::string_view json, const ReadLimits& limits) {
    return unmarshal<TListaSincronizaConfSaida>(json, limits);
}

}  // namespace syncservice::transfer
