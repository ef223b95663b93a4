-- GetListaInventario_barra, inner statement: every bar code of the products of the open
-- inventories: the product's bar codes with quantity 1 and the unit's name (only for products
-- that have a main bar code), and the package bar codes with the package's description and
-- quantity; duplicates removed.
SELECT I.CD_PRODUTO,
       U.DS_UNIDADE DESCRICAO,
       CB.CODIGO_BARRA,
       1 QUANTIDADE,
       P.CD_PRODUTO_ORIGINAL
  FROM ITENS_INVENTARIO_ESTOQUE I INNER JOIN UNIDADES U ON I.UNIDADE_ESTOQUE = U.CD_UNIDADE
                                  INNER JOIN PRODUTO P ON I.CD_PRODUTO = P.CD_PRODUTO
                                  INNER JOIN INVENTARIO_ESTOQUE IE ON I.NR_INVENTARIO = IE.NR_INVENTARIO
                                  INNER JOIN CODIGO_BARRA CB ON I.CD_PRODUTO = CB.CD_PRODUTO
 WHERE IE.DT_ENCERRAMENTO IS NULL
   AND IE.DT_CANCELAMENTO IS NULL
   AND IE.STATUS = 'A'
   AND P.CODIGO_BARRA IS NOT NULL
 UNION
SELECT I.CD_PRODUTO,
       EM.DESCRICAO,
       EM.CODIGO_BARRA,
       EM.QUANTIDADE,
       P.CD_PRODUTO_ORIGINAL
  FROM ITENS_INVENTARIO_ESTOQUE I INNER JOIN UNIDADES U ON I.UNIDADE_ESTOQUE = U.CD_UNIDADE
                                  INNER JOIN PRODUTO P ON I.CD_PRODUTO = P.CD_PRODUTO
                                  INNER JOIN INVENTARIO_ESTOQUE IE ON I.NR_INVENTARIO = IE.NR_INVENTARIO
                                  INNER JOIN EMBALAGEM_PRODUTO EM ON I.CD_PRODUTO = EM.CD_PRODUTO
 WHERE IE.DT_ENCERRAMENTO IS NULL
   AND IE.DT_CANCELAMENTO IS NULL
   AND IE.STATUS = 'A'
   AND EM.CODIGO_BARRA IS NOT NULL
