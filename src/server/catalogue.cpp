// The remote interface of TServerMethods1: every remote method by name with its parameter names,
// one line each. Parameter decoding and the result's form follow from the member's signature
// (catalogue.h).
#include "server/server_methods.h"

namespace syncservice::server {
namespace {

using M = TServerMethods1;

// Parameter name lists shared by many registrations. add() pairs names with the member's
// parameters by position and static_asserts that the counts match, so every member registered with
// kStandard takes exactly five parameters.
constexpr const char* kStandard[] = {"vData", "vCd_Operador", "vTipo", "vInicio", "vFim"};
// Differs from kStandard only in its second name. The names are what listings show and are handed
// to the argument decoders with each input, so renaming one changes what clients see.
constexpr const char* kCarrier[] = {"vData", "vCd_Transportadora", "vTipo", "vInicio", "vFim"};
constexpr const char* kDataOperador[] = {"vData", "vCd_Operador"};
constexpr const char* kModulo[] = {"vModulo"};
constexpr const char* kImagemProduto[] = {"vCd_Operador", "vTipo", "vInicio", "vFim"};
// Order matters: the i-th name belongs to the i-th parameter, and inputs are decoded in that
// order.
constexpr const char* kHistoricoPedido[] = {"vData", "vCd_Operador", "vCd_Cliente", "vTipo", "vInicio", "vFim"};
constexpr const char* kHistoricoItens[] = {"vData", "vCd_Operador", "vCd_Cliente"};
constexpr const char* kOrdemServico[] = {"vData", "vCd_Operador", "vTipo", "vCdOrdemServico", "vInicio", "vFim"};
constexpr const char* kColeta[] = {"vData", "vCd_Operador", "vTipoColeta", "vTipo", "vInicio", "vFim"};

// Registers every remote method of TServerMethods1. A name repeated here makes insert() throw
// std::logic_error, and since byName_ keys are upper-cased, names differing only in case count as
// repeats.
Catalogue build() {
    // The class name is the one clients put in the REST path to reach these methods.
    Catalogue c("TServerMethods1");
    // Download wrappers
    c.add("GetJSONListaCliente", &M::GetJSONListaCliente, kStandard);
    c.add("GetJSONListaOperador", &M::GetJSONListaOperador, kStandard);
    c.add("GetJSONListaModulo", &M::GetJSONListaModulo, kStandard);
    c.add("GetJSONListaProduto", &M::GetJSONListaProduto, kStandard);
    c.add("GetJSONListaGrupo_Produto", &M::GetJSONListaGrupo_Produto, kStandard);
    c.add("GetJSONListaEstoque", &M::GetJSONListaEstoque, kStandard);
    c.add("GetJSONListaTabela_Preco", &M::GetJSONListaTabela_Preco, kStandard);
    c.add("GetJSONListaEscalonado", &M::GetJSONListaEscalonado, kStandard);
    c.add("GetJSONListaCodigo_Barra", &M::GetJSONListaCodigo_Barra, kStandard);
    c.add("GetJSONListaContratoProduto", &M::GetJSONListaContratoProduto, kStandard);
    c.add("GetJSONListaPagamento", &M::GetJSONListaPagamento, kStandard);
    c.add("GetJSONListaStatusCancela", &M::GetJSONListaStatusCancela, kStandard);
    c.add("GetJSONListaMesa", &M::GetJSONListaMesa, kStandard);
    c.add("GetJSONListaComanda", &M::GetJSONListaComanda, kStandard);
    c.add("GetJSONListaProdutoComplemento", &M::GetJSONListaProdutoComplemento, kStandard);
    c.add("GetJSONListaGrupo_Restaurante", &M::GetJSONListaGrupo_Restaurante, kStandard);
    c.add("GetJSONListaProduto_Restaurante", &M::GetJSONListaProduto_Restaurante, kStandard);
    c.add("GetJSONListaImagemProduto_Restaurante", &M::GetJSONListaImagemProduto_Restaurante, kStandard);
    c.add("GetJSONListaProduto_Semana", &M::GetJSONListaProduto_Semana, kStandard);
    c.add("GetJSONListaOperadorTecnica", &M::GetJSONListaOperadorTecnica, kStandard);
    c.add("GetJSONListaServico", &M::GetJSONListaServico, kStandard);
    c.add("GetJSONListaInventario", &M::GetJSONListaInventario, kStandard);
    c.add("GetJSONListaInventario_barra", &M::GetJSONListaInventario_barra, kStandard);
    c.add("GetJSONListaColetaNota", &M::GetJSONListaColetaNota, kStandard);
    c.add("GetJSONListaColetaTipo", &M::GetJSONListaColetaTipo, kStandard);
    c.add("GetJSONListaColetaProduto", &M::GetJSONListaColetaProduto, kStandard);
    c.add("GetJSONListaColetaProdutoCliente", &M::GetJSONListaColetaProdutoCliente, kStandard);
    c.add("GetJSONListaItemColetaResiduo", &M::GetJSONListaItemColetaResiduo, kStandard);
    c.add("GetJSONListaItemColetaReciclado", &M::GetJSONListaItemColetaReciclado, kStandard);
    c.add("GetJSONListaCotacao_new", &M::GetJSONListaCotacao_new, kStandard);
    c.add("GetJSONListaProdutos_Cotacao_new", &M::GetJSONListaProdutos_Cotacao_new, kStandard);
    c.add("GetJSONListaNrSerie_Cotacao_new", &M::GetJSONListaNrSerie_Cotacao_new, kStandard);
    c.add("GetJSONListaEspelho_Entrada", &M::GetJSONListaEspelho_Entrada, kStandard);
    // These members take the kCarrier names, so their name lists differ from the group above only
    // in the second name.
    c.add("GetJSONListaTransportadora", &M::GetJSONListaTransportadora, kCarrier);
    c.add("GetJSONListaClienteLogistica", &M::GetJSONListaClienteLogistica, kCarrier);
    c.add("GetJSONListaLogistica", &M::GetJSONListaLogistica, kCarrier);
    c.add("GetJSONListaFornecedorLogistica", &M::GetJSONListaFornecedorLogistica, kCarrier);
    c.add("GetJSONListaVeiculoTransportadora", &M::GetJSONListaVeiculoTransportadora, kCarrier);
    // Two-parameter members. Adding a parameter to either fails the static_assert in add() until
    // the list grows with it.
    c.add("GetJSONListaDadosBasico", &M::GetJSONListaDadosBasico, kDataOperador);
    c.add("GetJSONListaDinamico", &M::GetJSONListaDinamico, kDataOperador);
    // One name, so GetJSONListaParametro must take exactly one parameter.
    c.add("GetJSONListaParametro", &M::GetJSONListaParametro, kModulo);
    // Each of these has a list of its own, kept in the order of the member's parameters, since
    // inputs bind by position, not by name.
    c.add("GetJSONListaImagem_Produto", &M::GetJSONListaImagem_Produto, kImagemProduto);
    c.add("GetJSONListaHistorico_Pedido", &M::GetJSONListaHistorico_Pedido, kHistoricoPedido);
    c.add("GetJSONListaHistorico_Itens", &M::GetJSONListaHistorico_Itens, kHistoricoItens);
    c.add("GetJSONListaOrdemServico", &M::GetJSONListaOrdemServico, kOrdemServico);
    c.add("GetJSONListaColeta", &M::GetJSONListaColeta, kColeta);
    // List builders: remotely their list object travels as the wrapper's JSON
    c.add("GetListaCliente", &M::GetJSONListaCliente, kStandard);
    c.add("GetListaOperador", &M::GetJSONListaOperador, kStandard);
    c.add("GetListaModulo", &M::GetJSONListaModulo, kStandard);
    c.add("GetListaProduto", &M::GetJSONListaProduto, kStandard);
    c.add("GetListaGrupo_Produto", &M::GetJSONListaGrupo_Produto, kStandard);
    c.add("GetListaEstoque", &M::GetJSONListaEstoque, kStandard);
    c.add("GetListaTabela_Preco", &M::GetJSONListaTabela_Preco, kStandard);
    c.add("GetListaEscalonado", &M::GetJSONListaEscalonado, kStandard);
    c.add("GetListaCodigo_Barra", &M::GetJSONListaCodigo_Barra, kStandard);
    c.add("GetListaContratoProduto", &M::GetJSONListaContratoProduto, kStandard);
    c.add("GetListaPagamento", &M::GetJSONListaPagamento, kStandard);
    c.add("GetListaStatusCancela", &M::GetJSONListaStatusCancela, kStandard);
    c.add("GetListaMesa", &M::GetJSONListaMesa, kStandard);
    c.add("GetListaComanda", &M::GetJSONListaComanda, kStandard);
    c.add("GetListaProdutoComplemento", &M::GetJSONListaProdutoComplemento, kStandard);
    c.add("GetListaGrupo_Restaurante", &M::GetJSONListaGrupo_Restaurante, kStandard);
    c.add("GetListaProduto_Restaurante", &M::GetJSONListaProduto_Restaurante, kStandard);
    c.add("GetListaImagemProduto_Restaurante", &M::GetJSONListaImagemProduto_Restaurante, kStandard);
    c.add("GetListaProduto_Semana", &M::GetJSONListaProduto_Semana, kStandard);
    c.add("GetListaOperadorTecnica", &M::GetJSONListaOperadorTecnica, kStandard);
    c.add("GetListaServico", &M::GetJSONListaServico, kStandard);
    c.add("GetListaInventario", &M::GetJSONListaInventario, kStandard);
    c.add("GetListaInventario_barra", &M::GetJSONListaInventario_barra, kStandard);
    c.add("GetListaColetaNota", &M::GetJSONListaColetaNota, kStandard);
    c.add("GetListaColetaTipo", &M::GetJSONListaColetaTipo, kStandard);
    c.add("GetListaColetaProduto", &M::GetJSONListaColetaProduto, kStandard);
    c.add("GetListaColetaProdutoCliente", &M::GetJSONListaColetaProdutoCliente, kStandard);
    c.add("GetListaItemColetaResiduo", &M::GetJSONListaItemColetaResiduo, kStandard);
    c.add("GetListaItemColetaReciclado", &M::GetJSONListaItemColetaReciclado, kStandard);
    c.add("GetListaCotacao_new", &M::GetJSONListaCotacao_new, kStandard);
    c.add("GetListaProdutos_Cotacao_new", &M::GetJSONListaProdutos_Cotacao_new, kStandard);
    c.add("GetListaNrSerie_Cotacao_new", &M::GetJSONListaNrSerie_Cotacao_new, kStandard);
    c.add("GetListaEspelho_Entrada", &M::GetJSONListaEspelho_Entrada, kStandard);
    c.add("GetListaTransportadora", &M::GetJSONListaTransportadora, kCarrier);
    c.add("GetListaClienteLogistica", &M::GetJSONListaClienteLogistica, kCarrier);
    c.add("GetListaLogistica", &M::GetJSONListaLogistica, kCarrier);
    c.add("GetListaFornecedorLogistica", &M::GetJSONListaFornecedorLogistica, kCarrier);
    c.add("GetListaVeiculoTransportadora", &M::GetJSONListaVeiculoTransportadora, kCarrier);
    c.add("GetListaDadosBasico", &M::GetJSONListaDadosBasico, kDataOperador);
    c.add("GetListaDinamico", &M::GetJSONListaDinamico, kDataOperador);
    c.add("GetListaParametro", &M::GetJSONListaParametro, kModulo);
    c.add("GetListaImagem_Produto", &M::GetJSONListaImagem_Produto, kImagemProduto);
    c.add("GetListaHistorico_Pedido", &M::GetJSONListaHistorico_Pedido, kHistoricoPedido);
    c.add("GetListaHistorico_Itens", &M::GetJSONListaHistorico_Itens, kHistoricoItens);
    c.add("GetListaOrdemServico", &M::GetJSONListaOrdemServico, kOrdemServico);
    c.add("GetListaColeta", &M::GetJSONListaColeta, kColeta);

    // Uploads
    c.add("SincronizarPedido", &M::SincronizarPedido, {"JSONPedido", "vCodigoRetorno"});
    c.add("SincronizarControleClienteComanda", &M::SincronizarControleClienteComanda, {"JSONControleClienteComanda"});
    c.add("SincronizarLancamento", &M::SincronizarLancamento, {"JSONLancamento"});
    c.add("SincronizarFechamentoRestaurante", &M::SincronizarFechamentoRestaurante, {"JSONFechamentoRestaurante"});
    c.add("SincronizarApropriacao", &M::SincronizarApropriacao, {"JSONOrdemServico"});
    c.add("SincronizarFotos", &M::SincronizarFotos, {"JSONFotos"});
    c.add("SincronizarInventario", &M::SincronizarInventario, {"JSONInventario_Conferido"});
    c.add("SincronizarLogistica", &M::SincronizarLogistica, {"JSONLogistica"});
    c.add("SincronizarLogisticaAusencia", &M::SincronizarLogisticaAusencia, {"JSONLogisticaAusencia"});
    c.add("SincronizarKM_Informado", &M::SincronizarKM_Informado, {"JSONKM_Informado"});
    c.add("SincronizarColeta", &M::SincronizarColeta, {"JSONColetaConferido"});
    c.add("SincronizarCotacao_new", &M::SincronizarCotacao_new, {"JSONConferenciaSaida"});
    c.add("SincronizarCompra", &M::SincronizarCompra, {"JSONCompra"});
    c.add("SincronizarEspelho", &M::SincronizarEspelho, {"JSONEspelho_Preenchido"});

    // Other operations
    c.add("CancelaPedido", &M::CancelaPedido, {"vTipo", "vCodigo", "vSeq", "vStatus", "vOperador", "vObservacao"});
    c.add("GerarPDF", &M::GerarPDF, {"vTipoPedido", "vCodigo", "vTipoRelatorio", "vOperador", "Size"});
    c.add("SolicitaFechamentoRestaurante", &M::SolicitaFechamentoRestaurante, {"vCdOperador", "vMensagem"});
    c.add("VerificaStatusComandaMesa", &M::VerificaStatusComandaMesa, {"vTipoMov", "vTipo", "vCodigo"});
    c.add("AtualizaProdutoInventario", &M::AtualizaProdutoInventario, {"vNreg", "vNrInventario", "vCdProduto", "vQuantidade"});
    c.add("RetornaQtdProdutoInventario", &M::RetornaQtdProdutoInventario, {"vCodigoBusca", "vNrInventario"});
    c.add("RetornaSQLItensLogistica", &M::RetornaSQLItensLogistica, {"vCdLogistica", "vTipoVenda", "vNrVenda"});
    c.add("DesignaLogisticaTransportadora", &M::DesignaLogisticaTransportadora, {"vCdTransportadora", "vChave"});
    // Takes the session's own connection and moves serial numbers: not for anonymous clients.
    c.add("F_Movimenta_Numero_de_Serie", &M::F_Movimenta_Numero_de_Serie, {"vConexao", "vNREG_NUMERO_SERIE", "vTIPO_MOV", "vID", "vCD_ESTOQUE", "vCD_CLIENTE", "vCHAVE", "vSEQUENCIA", "vTIPO", "vCD_OPERADOR", "vOBSERVACAO", "vNR_LOTE", "vNREG_CONF", "vCD_ITENS_PROD", "vNREG_ENDERECAMENTO", "vNREG_ENDERECAMENTO_SAIDA", "vCD_OPERADOR_SAIDA_CTL", "vCHAVE_DEST_CTL", "vSEQ_DEST_CTL"}, Access::Authenticated);
    c.add("F_Gera_Lote", &M::F_Gera_Lote, {"CodProduto"});
    // The invoker decodes inputs left to right and reports the first one that fails under its name
    // from this list.
    c.add("RetornaSelect", &M::RetornaSelect, {"vTipo", "vWhere", "vOperador", "vOutrasInformacoes", "vOutrasInformacoes2", "vOutrasInformacoes3"});

    // Helpers
    c.add("EchoString", &M::EchoString, {"Value"});
    c.add("ReverseString", &M::ReverseString, {"Value"});
    c.add("FormataFone", &M::FormataFone, {"Fone", "Area"});
    c.add("MudaSQL", &M::MudaSQL, {"vSQL", "vOp"});
    c.add("ProximoCodigo", &M::ProximoCodigo, {"vSequence"});
    c.add("Checa_Parametro", &M::Checa_Parametro, {"Parametro", "Par_Antigo", "vCDSParametroTela"});
    // Empties a folder: not for anonymous clients.
    c.add("RemoveArquivo", &M::RemoveArquivo, {"vCaminho"}, Access::Authenticated);
    c.add("P_Gera_Log", &M::P_Gera_Log, {"vErro"});
    // Returned by value into the static in catalogue(), which keeps the one instance for the rest
    // of the program.
    return c;
}

}  // namespace

// The function-local static is built on first use and its initialisation is thread-safe. If
// build() throws, as on a duplicate name, the next call tries again.
const Catalogue& TServerMethods1::catalogue() {
    static const Catalogue c = build();
    return c;
}

}  // namespace syncservice::server
