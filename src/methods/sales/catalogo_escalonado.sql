-- GetListaEscalonado, inner statement: the active products of the operator's groups that have
-- quantity-scaled prices, in product-code order.
-- Parameters: 1 the operator code.
SELECT PE.CD_PRODUTO
  FROM PRODUTO_ESCALONADO PE
 INNER JOIN PRODUTO P ON P.CD_PRODUTO = PE.CD_PRODUTO
 INNER JOIN GRUPO_MOBILE G ON P.CD_GRUPO = G.CD_GRUPO
 WHERE P.ATIVO = 'S'
   AND G.CD_OPERADOR = ?
 GROUP BY PE.CD_PRODUTO
 ORDER BY PE.CD_PRODUTO
