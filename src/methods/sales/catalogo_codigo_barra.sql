-- GetListaCodigo_Barra, inner statement: the bar codes of the products waiting in open stock
-- entries, the same for every operator: a product's own bar code counts one unit, a packaging's
-- its quantity; duplicates removed, ordered so that pages never shift.
SELECT P.CD_PRODUTO,
       P.CODIGO_BARRA,
       1 QUANTIDADE
  FROM PRODUTO P
 INNER JOIN ITENS_ENTRADA_ESTOQUE I ON I.CD_PRODUTO = P.CD_PRODUTO
 INNER JOIN ENTRADA_ESTOQUE E ON I.NR_ENTRADA = E.NR_ENTRADA
 WHERE E.AOENCERRAMENTO = 'N'
   AND E.AO_CANCELADO = 'N'
   AND I.QTD_ESPELHO = -1
   AND P.CODIGO_BARRA IS NOT NULL
 UNION
SELECT P.CD_PRODUTO,
       P.CODIGO_BARRA,
       P.QUANTIDADE
  FROM EMBALAGEM_PRODUTO P
 INNER JOIN ITENS_ENTRADA_ESTOQUE I ON I.CD_PRODUTO = P.CD_PRODUTO
 INNER JOIN ENTRADA_ESTOQUE E ON I.NR_ENTRADA = E.NR_ENTRADA
 WHERE E.AOENCERRAMENTO = 'N'
   AND E.AO_CANCELADO = 'N'
   AND I.QTD_ESPELHO = -1
 ORDER BY 1, 2, 3
