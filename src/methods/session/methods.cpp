// The session domain's remote methods: name, function and parameter names, one line each.
#include "methods/method_table.h"
#include "methods/session/session.h"

namespace syncservice::methods {

void declareSessionMethods(server::Catalogue& c) {
    addList(c, "Operador", &GetListaOperador, &transfer::OperadorToJSON, kStandard);
    addList(c, "Modulo", &GetListaModulo, &transfer::ModuloToJSON, kStandard);
    addList(c, "Parametro", &GetListaParametro, &transfer::ParametroToJSON, kModulo);
    addList(c, "DadosBasico", &GetListaDadosBasico, &transfer::DadosBasicoToJSON, kDataOperador);
    addList(c, "Dinamico", &GetListaDinamico, &transfer::DinamicoToJSON, kDataOperador);
}

}  // namespace syncservice::methods
