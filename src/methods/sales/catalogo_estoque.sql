-- GetListaEstoque, inner statement: the stock of the same products as the groups, by product
-- name, then by code (names may repeat). A negative stock reads as 0.
-- Parameters: 1 the operator code.
SELECT P.CD_PRODUTO,
       GREATEST(E.QTD_ESTOQUE,0) QTD_ESTOQUE
  FROM PRODUTO P
 INNER JOIN GRUPO_MOBILE M ON P.CD_GRUPO = M.CD_GRUPO
 INNER JOIN OPERADOR O ON M.CD_OPERADOR = O.CD_OPERADOR
 INNER JOIN PRODUTO_ESTOQUE E ON E.CD_ESTOQUE = O.CD_ESTOQUE AND E.CD_PRODUTO = P.CD_PRODUTO
 INNER JOIN GRUPO G ON M.CD_GRUPO = G.CD_GRUPO
 WHERE M.CD_OPERADOR = ?
   AND P.ATIVO = 'S'
 ORDER BY P.NO_PRODUTO, P.CD_PRODUTO
