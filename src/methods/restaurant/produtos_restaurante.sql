-- GetListaProduto_Restaurante: the active products sent to devices that the operator's principal
-- stock holds. A missing price reads as 0, a missing minimum quantity as 1, a negative stock as 0
-- (a missing stock stays missing, as Oracle's GREATEST gives it).
-- Parameters: 1 the operator.
SELECT P.CD_PRODUTO,
       P.CD_PRODUTO_ORIGINAL,
       P.CODIGO_BARRA,
       P.NO_PRODUTO,
       NVL(P.VL_VENDA, 0) VL_VENDA,
       P.CD_GRUPO,
       NVL(P.QTD_MINIMA, 1) QTD_MINIMA,
       P.AO_MULTIPLO_VENDA_MINIMA,
       CASE WHEN E.QTD_ESTOQUE < 0 THEN 0 ELSE E.QTD_ESTOQUE END QTD_ESTOQUE,
       E.CD_ESTOQUE
  FROM PRODUTO P
       INNER JOIN PRODUTO_ESTOQUE E ON P.CD_PRODUTO = E.CD_PRODUTO
       INNER JOIN OPERADOR_ESTOQUE O ON E.CD_ESTOQUE = O.CD_ESTOQUE
 WHERE O.CD_OPERADOR = ?
   AND P.ATIVO = 'S'
   AND P.AO_ENVIA_MOBILE = 'S'
   AND O.AO_PRINCIPAL = 'S'
 ORDER BY P.CD_PRODUTO, E.CD_ESTOQUE
