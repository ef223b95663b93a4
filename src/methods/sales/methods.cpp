// The sales domain's remote methods: name, function and parameter names, one line each.
#include "methods/method_table.h"
#include "methods/sales/catalogo.h"
#include "methods/sales/cliente.h"
#include "methods/sales/historico.h"
#include "methods/sales/pedido.h"
#include "methods/sales/proposta.h"

namespace syncservice::methods {

// Registers each sales method in the catalogue. Each addList entry pairs a list function with its
// JSON writer and a parameter set; each c.add entry gives its parameter names explicitly.
void declareSalesMethods(server::Catalogue& c) {
    addList(c, "Produto", &GetListaProduto, &transfer::ProdutoToJSON, kStandard);
    addList(c, "Grupo_Produto", &GetListaGrupo_Produto, &transfer::Grupo_ProdutoToJSON, kStandard);
    addList(c, "Estoque", &GetListaEstoque, &transfer::EstoqueToJSON, kStandard);
    addList(c, "Tabela_Preco", &GetListaTabela_Preco, &transfer::Tabela_PrecoToJSON, kStandard);
    addList(c, "Escalonado", &GetListaEscalonado, &transfer::EscalonadoToJSON, kStandard);
    addList(c, "Codigo_Barra", &GetListaCodigo_Barra, &transfer::Codigo_BarraToJSON, kStandard);
    // Product images use their own parameter set, kImagemProduto, instead of kStandard.
    addList(c, "Imagem_Produto", &GetListaImagem_Produto, &transfer::Imagem_ProdutoToJSON, kImagemProduto);
    addList(c, "Cliente", &GetListaCliente, &transfer::ClienteToJSON, kStandard);
    addList(c, "ContratoProduto", &GetListaContratoProduto, &transfer::ContratoProdutoToJSON, kStandard);
    addList(c, "Pagamento", &GetListaPagamento, &transfer::PagamentoToJSON, kStandard);
    addList(c, "StatusCancela", &GetListaStatusCancela, &transfer::StatusCancelaToJSON, kStandard);
    // The two history methods have their own parameter sets. Historico_Itens reads the document
    // list that Historico_Pedido leaves in the session, so the client calls Historico_Pedido
    // first.
    addList(c, "Historico_Pedido", &GetListaHistorico_Pedido, &transfer::Historico_PedidoToJSON, kHistoricoPedido);
    addList(c, "Historico_Itens", &GetListaHistorico_Itens, &transfer::Historico_ItensToJSON, kHistoricoItens);
    // Uploads
    c.add("SincronizarPedido", &SincronizarPedido, {"JSONPedido", "vCodigoRetorno"});
    // Other operations
    c.add("CancelaPedido", &CancelaPedido, {"vTipo", "vCodigo", "vSeq", "vStatus", "vOperador", "vObservacao"});
    c.add("GerarPDF", &GerarPDF, {"vTipoPedido", "vCodigo", "vTipoRelatorio", "vOperador", "Size"});
}

}  // namespace syncservice::methods
