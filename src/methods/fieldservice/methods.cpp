// The fieldservice domain's remote methods: name, function and parameter names, one line each.
#include "methods/method_table.h"
#include "methods/fieldservice/fieldservice.h"

namespace syncservice::methods {

void declareFieldServiceMethods(server::Catalogue& c) {
    addList(c, "OrdemServico", &GetListaOrdemServico, &transfer::OrdemServicoToJSON, kOrdemServico);
    addList(c, "OperadorTecnica", &GetListaOperadorTecnica, &transfer::OperadorTecnicaToJSON, kStandard);
    addList(c, "Servico", &GetListaServico, &transfer::ServicoToJSON, kStandard);
    c.add("SincronizarApropriacao", &SincronizarApropriacao, {"JSONOrdemServico"});
    c.add("SincronizarFotos", &SincronizarFotos, {"JSONFotos"});
}

}  // namespace syncservice::methods
