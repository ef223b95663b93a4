-- GetListaGrupo_Produto, inner statement: the operator's groups that hold at least one active
-- product present in the operator's own stock (mobile-enabled or not), by name, then by code
-- so that two groups of one name keep their places between pages.
-- Parameters: 1 the operator code.
SELECT M.CD_GRUPO,
       G.DS_GRUPO
  FROM PRODUTO P
 INNER JOIN GRUPO_MOBILE M ON P.CD_GRUPO = M.CD_GRUPO
 INNER JOIN OPERADOR O ON M.CD_OPERADOR = O.CD_OPERADOR
 INNER JOIN PRODUTO_ESTOQUE E ON E.CD_ESTOQUE = O.CD_ESTOQUE AND E.CD_PRODUTO = P.CD_PRODUTO
 INNER JOIN GRUPO G ON M.CD_GRUPO = G.CD_GRUPO
 WHERE M.CD_OPERADOR = ?
   AND P.ATIVO = 'S'
 GROUP BY M.CD_GRUPO, G.DS_GRUPO
 ORDER BY G.DS_GRUPO, M.CD_GRUPO
