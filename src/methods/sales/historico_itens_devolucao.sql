-- The returned items of an invoiced document, except those of products that one of the
-- document's own deliveries carries. Value: the document code. The caller may append the kind
-- condition (" AND D.TIPO = 'V' ").
SELECT D.CD_PRODUTO,
       P.NO_PRODUTO,
       ROUND(NVL(D.VL_UNITARIO, 0) + NVL(D.VL_ACRESCIMO, 0) + CASE WHEN NVL(D.QTD, 0) = 0 THEN 0 ELSE NVL(D.VL_IPI, 0) / D.QTD END
             + CASE WHEN NVL(D.QTD, 0) = 0 THEN 0 ELSE NVL(D.VL_ICMS_SUB, 0) / D.QTD END, 4) VL_UNITARIO,
       ROUND(NVL(D.VL_TOTAL, 0) + NVL(D.VL_ACRESCIMO, 0) * NVL(D.QTD, 0) + NVL(D.VL_IPI, 0) + NVL(D.VL_ICMS_SUB, 0), 4) VL_TOTAL,
       D.QTD QUANTIDADE,
       D.QTD QTD_DEVOLUCAO
  FROM DEVOLUCAO D,
       PRODUTO P
 WHERE D.CD_PRODUTO = P.CD_PRODUTO
   AND D.CHAVE_ORI = ?
   AND D.CHAVE_ORI NOT IN (SELECT L.CD_LOGISTICA
                             FROM LOGISTICA L
                            INNER JOIN ITENS_LOGISTICA IL ON IL.CD_LOGISTICA = L.CD_LOGISTICA
                            WHERE L.NR_VENDA = D.CHAVE_ORI
                              AND L.TIPO_VENDA = D.TIPO
                              AND IL.CD_PRODUTO = D.CD_PRODUTO)