/*
 * Converts delivery lists in both directions: download output goes through the shared marshal
 * helper and uploaded text through the unmarshal template, both on the same TListaLogistica
 * classes.
 */
#include "transfer/utLogistica.h"

#include "transfer/json_writer.h"
#include "transfer/json_reader.h"

namespace syncservice::transfer {

std::string LogisticaToJSON(const TListaLogistica* lista) { return marshal(lista); }
void LogisticaToJSON(const TListaLogistica* lista, std::string& out) { marshal(lista, out); }
std::unique_ptr<TListaLogistica> JSONToLogistica(std::string_view json, const ReadLimits& limits) {
    return unmarshal<TListaLogistica>(json, limits);
}

}  // namespace syncservice::transfer
