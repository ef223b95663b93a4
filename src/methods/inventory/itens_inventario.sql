-- GetListaInventario, nested: the items of the inventories whose numbers fill {KEYS}, by product
-- name within each inventory. The storage address is the product's in the inventory's stock, cut
-- to 25 characters; a count not yet recorded reads as 0.
SELECT I.NR_INVENTARIO,
       I.NREG,
       I.CD_PRODUTO,
       NVL(I.QTD_CONFERIDA, 0) QTD_CONFERIDA,
       P.NO_PRODUTO,
       P.CD_PRODUTO_ORIGINAL,
       PP.DS_PLANO_CONTAS,
       SUBSTR(PCK_VENDA.F_PRODUTO_ENDERECO_EMPRESA(P.CD_PRODUTO, IE.CD_ESTOQUE), 1,25) ENDERECO,
       G.DS_GRUPO,
       PCK_MOBILE.F_RETORNA_FABRICANTE(P.CD_PRODUTO) NOME_FABRICANTE
  FROM ITENS_INVENTARIO_ESTOQUE I INNER JOIN INVENTARIO_ESTOQUE IE ON I.NR_INVENTARIO = IE.NR_INVENTARIO
                                  INNER JOIN PRODUTO P ON I.CD_PRODUTO = P.CD_PRODUTO
                                  INNER JOIN PLANO_CONTAS_PRODUTO PP ON P.CD_PLANO_CONTAS_PRODUTO = PP.CD_PLANO_CONTAS_PRODUTO
                                  INNER JOIN GRUPO G ON P.CD_GRUPO = G.CD_GRUPO
 WHERE I.NR_INVENTARIO IN ({KEYS})
 ORDER BY I.NR_INVENTARIO, P.NO_PRODUTO
