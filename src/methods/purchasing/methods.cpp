// The purchasing domain's remote methods: name, function and parameter names, one line each.
#include "methods/method_table.h"
#include "methods/purchasing/purchasing.h"

namespace syncservice::methods {

void declarePurchasingMethods(server::Catalogue& c) {
    addList(c, "Cotacao_new", &GetListaCotacao_new, &transfer::Cotacao_newToJSON, kStandard);
    addList(c, "Produtos_Cotacao_new", &GetListaProdutos_Cotacao_new, &transfer::Produtos_Cotacao_newToJSON, kStandard);
    addList(c, "NrSerie_Cotacao_new", &GetListaNrSerie_Cotacao_new, &transfer::NrSerie_Cotacao_newToJSON, kStandard);
    addList(c, "Espelho_Entrada", &GetListaEspelho_Entrada, &transfer::Espelho_EntradaToJSON, kStandard);
    c.add("SincronizarCotacao_new", &SincronizarCotacao_new, {"JSONConferenciaSaida"});
    c.add("SincronizarCompra", &SincronizarCompra, {"JSONCompra"});
    c.add("SincronizarEspelho", &SincronizarEspelho, {"JSONEspelho_Preenchido"});
    // Takes the session's own connection and moves serial numbers: not for anonymous clients.
    c.add("F_Movimenta_Numero_de_Serie", &F_Movimenta_Numero_de_Serie, {"vConexao", "vNREG_NUMERO_SERIE", "vTIPO_MOV", "vID", "vCD_ESTOQUE", "vCD_CLIENTE", "vCHAVE", "vSEQUENCIA", "vTIPO", "vCD_OPERADOR", "vOBSERVACAO", "vNR_LOTE", "vNREG_CONF", "vCD_ITENS_PROD", "vNREG_ENDERECAMENTO", "vNREG_ENDERECAMENTO_SAIDA", "vCD_OPERADOR_SAIDA_CTL", "vCHAVE_DEST_CTL", "vSEQ_DEST_CTL"}, Access::Authenticated);
    c.add("F_Gera_Lote", &F_Gera_Lote, {"CodProduto"});
}

}  // namespace syncservice::methods
