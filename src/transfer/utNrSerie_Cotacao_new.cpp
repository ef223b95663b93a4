/*
 * Serializes available serial-number lists for download; the string-returning and the
 * buffer-appending overload both delegate to the shared marshal helper.
 */
#include "transfer/utNrSerie_Cotacao_new.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string NrSerie_Cotacao_newToJSON(const TListaNrSerie_Cotacao_new* lista) { return marshal(lista); }
void NrSerie_Cotacao_newToJSON(const TListaNrSerie_Cotacao_new* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
