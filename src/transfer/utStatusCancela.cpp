/*
 * Serializes the list of order-cancellation reasons through the shared JSON writer, into a new
 * string or a caller's buffer.
 */
#include "transfer/utStatusCancela.h"

#include "transfer/json_writer.h"

namespace syncservice::transfer {

std::string StatusCancelaToJSON(const TListaStatusCancela* lista) { return marshal(lista); }
void StatusCancelaToJSON(const TListaStatusCancela* lista, std::string& out) { marshal(lista, out); }

}  // namespace syncservice::transfer
