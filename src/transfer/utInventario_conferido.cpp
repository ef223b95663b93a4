/*
 * Parses uploaded counted-quantity lists; the text and the caller's read limits pass unchanged to
 * the unmarshal template.
 */
#include "transfer/utInventario_conferido.h"

#include "transfer/json_reader.h"

namespace syncservice::transfer {

std::unique_ptr<TListaInventario_conferido> JSONToInventario_conferido(std::string_view json, const ReadLimits& limits) {
    return unmarshal<TListaInventario_conferido>(json, limits);
}

}  // namespace syncservice::transfer
