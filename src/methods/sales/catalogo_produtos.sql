-- GetListaProduto, inner statement: the active, mobile-enabled products of the operator's groups
-- that have a row in the operator's own stock, in product-code order (unique: one stock row per
-- product). A missing sale price or cost reads as 0, a missing minimum quantity as 1, a negative
-- stock as 0.
-- Parameters: 1 the operator code.
SELECT P.CD_PRODUTO,
       P.CD_PRODUTO_ORIGINAL,
       P.CODIGO_BARRA,
       P.NO_PRODUTO,
       NVL(P.VL_VENDA,0) VL_VENDA,
       M.CD_GRUPO,
       G.DS_GRUPO,
       NVL(P.QTD_MINIMA,1) QTD_MINIMA,
       P.AO_MULTIPLO_VENDA_MINIMA,
       GREATEST(E.QTD_ESTOQUE,0) QTD_ESTOQUE,
       NVL(P.VL_CUSTO,0) VL_CUSTO,
       E.CD_ESTOQUE,
       P.DINAMICO1,
       P.DINAMICO2,
       P.DINAMICO3,
       P.DINAMICO4,
       P.DINAMICO5,
       P.DINAMICO6,
       P.DINAMICO7,
       P.DINAMICO8,
       P.CD_PLANO_CONTAS_PRODUTO,
       P.OBRIGA_OBSERVACAO_VENDA_MOBILE,
       P.CD_PRODUTO_ADICIONAL
  FROM PRODUTO P
 INNER JOIN GRUPO_MOBILE M ON P.CD_GRUPO = M.CD_GRUPO
 INNER JOIN OPERADOR O ON M.CD_OPERADOR = O.CD_OPERADOR
 INNER JOIN PRODUTO_ESTOQUE E ON E.CD_ESTOQUE = O.CD_ESTOQUE AND E.CD_PRODUTO = P.CD_PRODUTO
 INNER JOIN GRUPO G ON M.CD_GRUPO = G.CD_GRUPO
 WHERE M.CD_OPERADOR = ?
   AND P.ATIVO = 'S'
   AND P.AO_ENVIA_MOBILE = 'S'
 ORDER BY P.CD_PRODUTO
