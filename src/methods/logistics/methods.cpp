// The logistics domain's remote methods: name, function and parameter names, one line each.
#include "methods/method_table.h"
#include "methods/logistics/logistica.h"

namespace syncservice::methods {

// Each addList entry registers GetJSONLista<entity> with GetLista<entity> as its alias, using the
// carrier parameter names (vData, vCd_Transportadora, vTipo, vInicio, vFim), so each builder must
// take exactly five parameters.
void declareLogisticsMethods(server::Catalogue& c) {
    addList(c, "Transportadora", &GetListaTransportadora, &transfer::TransportadoraToJSON, kCarrier);
    addList(c, "VeiculoTransportadora", &GetListaVeiculoTransportadora, &transfer::VeiculoTransportadoraToJSON, kCarrier);
    addList(c, "Logistica", &GetListaLogistica, &transfer::LogisticaToJSON, kCarrier);
    addList(c, "ClienteLogistica", &GetListaClienteLogistica, &transfer::ClienteToJSON, kCarrier);
    addList(c, "FornecedorLogistica", &GetListaFornecedorLogistica, &transfer::FornecedorToJSON, kCarrier);
    // Each upload takes its whole list as one JSON parameter, under the wire name given here.
    c.add("SincronizarLogistica", &SincronizarLogistica, {"JSONLogistica"});
    c.add("SincronizarLogisticaAusencia", &SincronizarLogisticaAusencia, {"JSONLogisticaAusencia"});
    c.add("SincronizarKM_Informado", &SincronizarKM_Informado, {"JSONKM_Informado"});
    c.add("RetornaSQLItensLogistica", &RetornaSQLItensLogistica, {"vCdLogistica", "vTipoVenda", "vNrVenda"});
    // Answers a text starting with "0" on success or "1" when the key found nothing.
    c.add("DesignaLogisticaTransportadora", &DesignaLogisticaTransportadora, {"vCdTransportadora", "vChave"});
}

}  // namespace syncservice::methods
