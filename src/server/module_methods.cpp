#include "server/module_methods.h"

#include "server/call.h"
#include "server/text_rules.h"

namespace syncservice::server {
namespace {

std::string EchoString(Call&, const std::string& Value) { return Value; }

std::string ReverseString(Call&, const std::string& Value) { return reverseCharacters(Value); }

std::string FormataFone(Call&, const std::string& Fone, const std::string& Area) { return formatPhone(Fone, Area); }

// Kept for the devices that call it; changes nothing.
void MudaSQL(Call&, const std::string&, const std::string&) {}

std::string ProximoCodigo(Call& call, const std::string& vSequence) { return call.nextCode(vSequence); }

std::string Checa_Parametro(Call& call, const std::string& Parametro, bool Par_Antigo,
                            TParametroTela* vCDSParametroTela) {
    return call.parameter(Parametro, Par_Antigo, vCDSParametroTela);
}

// Deletes every file directly inside the folder: only inside the service's own folders and the
// mapped ERP folders, no link followed on the way.
void RemoveArquivo(Call& call, const std::string& vCaminho) { call.context().confinement.removeFilesIn(vCaminho); }

void P_Gera_Log(Call& call, const std::string& vErro) { call.log(vErro); }

}  // namespace

void declareModuleMethods(Catalogue& c) {
    c.add("EchoString", &EchoString, {"Value"});
    c.add("ReverseString", &ReverseString, {"Value"});
    c.add("FormataFone", &FormataFone, {"Fone", "Area"});
    c.add("MudaSQL", &MudaSQL, {"vSQL", "vOp"});
    c.add("ProximoCodigo", &ProximoCodigo, {"vSequence"});
    c.add("Checa_Parametro", &Checa_Parametro, {"Parametro", "Par_Antigo", "vCDSParametroTela"});
    // Empties a folder: not for anonymous clients.
    c.add("RemoveArquivo", &RemoveArquivo, {"vCaminho"}, Access::Authenticated);
    c.add("P_Gera_Log", &P_Gera_Log, {"vErro"});
}

}  // namespace syncservice::server
