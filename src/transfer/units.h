/*
 * Pulls in the declarations of all transfer units and names their root list classes as one
 * compile-time type list. AllLists carries no data: its template arguments are the payload, and
 * isTransferType passes a default-constructed AllLists so collectTypes can deduce the pack and
 * visit each list class in turn. Adding a unit takes both an include here and an entry in
 * AllLists; a list class left out of AllLists, and not reachable through a list field of a listed
 * class, is not recognised by isTransferType. Order here affects only visit order, since collected
 * names are sorted before lookup. Listing a class twice is harmless, because TypeCollector::add
 * skips names already recorded.
 */
#pragma once
// Every transfer unit of the service, and the list of their list classes.
#include "transfer/utOperador.h"
#include "transfer/utModulo.h"
#include "transfer/utDadosBasico.h"
#include "transfer/utParametro.h"
#include "transfer/utDinamico.h"
#include "transfer/utCliente.h"
#include "transfer/utProduto.h"
#include "transfer/utGrupo_Produto.h"
#include "transfer/utImagem_Produto.h"
#include "transfer/utEstoque.h"
#include "transfer/utTabela_Preco.h"
#include "transfer/utEscalonado.h"
#include "transfer/utCodigo_Barra.h"
#include "transfer/utContratoProduto.h"
#include "transfer/utPagamento.h"
#include "transfer/utStatusCancela.h"
#include "transfer/utPedido.h"
#include "transfer/utHistorico_Pedido.h"
#include "transfer/utHistorico_Itens.h"
#include "transfer/utMesa.h"
#include "transfer/utComanda.h"
#include "transfer/utProdutoComplemento.h"
#include "transfer/utProduto_Semana.h"
#include "transfer/utControleClienteComanda.h"
#include "transfer/utLancamento.h"
#include "transfer/utFechamentoRestaurante.h"
#include "transfer/utOrdemServico.h"
#include "transfer/utOperadorTecnica.h"
#include "transfer/utServico.h"
#include "transfer/utFotos.h"
#include "transfer/utInventario.h"
#include "transfer/utInventario_barra.h"
#include "transfer/utInventario_conferido.h"
#include "transfer/utLogistica.h"
#include "transfer/utTransportadora.h"
#include "transfer/utFornecedor.h"
#include "transfer/utVeiculoTransportadora.h"
#include "transfer/utLogistica_Ausencia.h"
#include "transfer/utKM_Informado.h"
#include "transfer/utColeta.h"
#include "transfer/utColetaNota.h"
#include "transfer/utColetaTipo.h"
#include "transfer/utColetaProduto.h"
#include "transfer/utColetaProdutoCliente.h"
#include "transfer/utItemColetaResiduo.h"
#include "transfer/utItemColetaReciclado.h"
#include "transfer/utColetaConferido.h"
#include "transfer/utCotacao_new.h"
#include "transfer/utProdutos_Cotacao_new.h"
#include "transfer/utNrSerie_Cotacao_new.h"
#include "transfer/utEspelho_Entrada.h"
#include "transfer/utSincronizaConfSaida.h"
#include "transfer/utCompra.h"
#include "transfer/utEspelho_Preenchido.h"

namespace syncservice::transfer {

// Empty tag type whose only use is to carry a pack of list classes, so a function template can
// deduce them from a value, as collectTypes does with AllLists{}; it needs no members, and its
// size and contents never matter.
template <class... Lists>
struct ListTypes {};

// The root class of every unit, in the order of the units' table.
using AllLists = ListTypes<
    TListaOperador,
    TListaModulo,
    TListaDadosBasico,
    TListaParametro,
    TListaDinamico,
    TListaCliente,
    TListaProduto,
    TListaGrupo_Produto,
    TListaImagem_Produto,
    TListaEstoque,
    TListaTabela_Preco,
    TListaEscalonado,
    TListaCodigo_Barra,
    TListaContratoProduto,
    TListaPagamento,
    TListaStatusCancela,
    TListaPedido,
    TListaHistorico_Pedido,
    TListaHistorico_Itens,
    TListaMesa,
    TListaComanda,
    TListaProdutoComplemento,
    TListaProduto_Semana,
    TListaControleClienteComanda,
    TListaLancamento,
    TListaFechamentoRestaurante,
    TListaOrdemServico,
    TListaOperadorTecnica,
    TListaServico,
    TListaFotos,
    TListaInventario,
    TListaInventario_barra,
    TListaInventario_conferido,
    TListaLogistica,
    TListaTransportadora,
    TListaFornecedor,
    TListaVeiculoTransportadora,
    TListaLogistica_Ausencia,
    TListaKM_Informado,
    TListaColeta,
    TListaColetaNota,
    TListaColetaTipo,
    TListaColetaProduto,
    TListaColetaProdutoCliente,
    TListaItemColetaResiduo,
    TListaItemColetaReciclado,
    TListaColetaConferido,
    TListaCotacao_new,
    TListaProdutos_Cotacao_new,
    TListaNrSerie_Cotacao_new,
    TListaEspelho_Entrada,
    TListaSincronizaConfSaida,
    TListaCompra,
    TListaEspelho_Preenchido>;

}  // namespace syncservice::transfer
