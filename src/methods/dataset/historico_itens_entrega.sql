-- HISTORICO_PEDIDO_OPERADOR_ITENS, an invoiced counter sale or budget under the delivery
-- integration: the items its deliveries carried on that invoice (returns from the check rows),
-- with the document's returns of products none of its deliveries carries, as display lines.
-- Values: the document code and the kind text (the CODIGO and TIPO columns), then the kind letter, the
-- document code and the invoice (counter sales); the same three (budgets); the document code and
-- the kind letter (returns).
SELECT 'Código: ' || X.CD_PRODUTO DESC_CODIGO,
       X.NO_PRODUTO,
       'Qtde: ' || TO_CHAR(X.QUANTIDADE) || ' - Vl. Unitário R$ ' || TO_CHAR(X.VL_UNITARIO, 'FM999G999G990D90') DESC_VALOR,
       'Total com impostos - R$ ' || TO_CHAR(X.VL_TOTAL, 'FM999G999G990D90') DESC_VALOR_TOTAL,
       CAST(? AS NUMERIC(12)) CODIGO,
       CAST(? AS VARCHAR2(20)) TIPO,
       X.CD_PRODUTO,
       X.VL_UNITARIO,
       X.VL_TOTAL,
       X.QTD_DEVOLUCAO,
       CASE WHEN X.QTD_DEVOLUCAO > 0 THEN 'Qtde devolvido: ' || TO_CHAR(X.QTD_DEVOLUCAO) END DESC_DEVOLVIDO
  FROM (SELECT P.CD_PRODUTO,
               P.NO_PRODUTO,
               ROUND(NVL(IV.VL_UNITARIO_ACRESCIMO, 0) + CASE WHEN NVL(I.QTD, 0) = 0 THEN 0 ELSE NVL(I.VL_IPI, 0) / I.QTD END
                     + CASE WHEN NVL(I.QTD, 0) = 0 THEN 0 ELSE NVL(I.VL_ICMS_SUB, 0) / I.QTD END, 4) VL_UNITARIO,
               ROUND((NVL(IV.VL_UNITARIO_ACRESCIMO, 0) + NVL(I.VL_IPI, 0) + NVL(I.VL_ICMS_SUB, 0)) * NVL(I.QTD, 0), 4) VL_TOTAL,
               I.QTD QUANTIDADE,
               NVL((SELECT SUM(C.QTD_DEV) FROM CONFERENCIA C WHERE C.CHAVE_ITEM = IV.NREG AND C.TIPO = 'VB'), 0) QTD_DEVOLUCAO
          FROM ITENS_LOGISTICA I
         INNER JOIN LOGISTICA L ON L.CD_LOGISTICA = I.CD_LOGISTICA
         INNER JOIN ITENS_VENDA_BALCAO IV ON IV.NR_VENDA = L.NR_VENDA AND IV.CD_PRODUTO = I.CD_PRODUTO
         INNER JOIN PRODUTO P ON P.CD_PRODUTO = I.CD_PRODUTO
         WHERE CAST(? AS VARCHAR2(1)) = 'V'
           AND L.TIPO_VENDA = 'V'
           AND L.NR_VENDA = ?
           AND L.NR_NOTA = ?
                UNION
        SELECT P.CD_PRODUTO,
               P.NO_PRODUTO,
               ROUND(NVL(IV.VL_UNITARIO_ACRESCIMO, 0) + CASE WHEN NVL(I.QTD, 0) = 0 THEN 0 ELSE NVL(I.VL_IPI, 0) / I.QTD END
                     + CASE WHEN NVL(I.QTD, 0) = 0 THEN 0 ELSE NVL(I.VL_ICMS_SUB, 0) / I.QTD END, 4) VL_UNITARIO,
               ROUND((NVL(IV.VL_UNITARIO_ACRESCIMO, 0) + NVL(I.VL_IPI, 0) + NVL(I.VL_ICMS_SUB, 0)) * NVL(I.QTD, 0), 4) VL_TOTAL,
               I.QTD QUANTIDADE,
               NVL((SELECT SUM(C.QTD_DEV) FROM CONFERENCIA C WHERE C.CHAVE_ITEM = IV.NREG AND C.TIPO = 'ORC'), 0) QTD_DEVOLUCAO
          FROM ITENS_LOGISTICA I
         INNER JOIN LOGISTICA L ON L.CD_LOGISTICA = I.CD_LOGISTICA
         INNER JOIN PECAS_ORCAMENTO IV ON IV.CD_ORCAMENTO = L.NR_VENDA AND IV.CD_PRODUTO = I.CD_PRODUTO
         INNER JOIN PRODUTO P ON P.CD_PRODUTO = I.CD_PRODUTO
         WHERE CAST(? AS VARCHAR2(1)) = 'O'
           AND L.TIPO_VENDA = 'O'
           AND L.NR_VENDA = ?
           AND L.NR_NOTA = ?
                UNION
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
           AND D.TIPO = ?) X
