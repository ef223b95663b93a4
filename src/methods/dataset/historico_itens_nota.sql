-- HISTORICO_PEDIDO_OPERADOR_ITENS, an invoiced document without the delivery integration: the
-- invoice's items with the document's returns of products none of its deliveries carries, as
-- display lines.
-- Values: the document code and the kind text (the CODIGO and TIPO columns), then the invoice; the
-- document code and the return kind twice ('V' counter sale, 'O' budget, NULL any).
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
  FROM (SELECT INF.CD_PRODUTO,
               P.NO_PRODUTO,
               NVL(INF.VL_UNITARIO, 0) - CASE WHEN NVL(INF.QTD, 0) = 0 THEN 0 ELSE NVL(INF.DESCONTO, 0) / INF.QTD END
                 + CASE WHEN NVL(INF.QTD, 0) = 0 THEN 0 ELSE NVL(INF.VL_ACRESCIMO, 0) / INF.QTD END VL_UNITARIO,
               INF.VL_TOTAL - NVL(INF.DESCONTO, 0) + NVL(INF.VL_ACRESCIMO, 0) VL_TOTAL,
               INF.QTD QUANTIDADE,
               NVL(INF.QTD_DEVOLUCAO,0) QTD_DEVOLUCAO
          FROM ITENS_NOTA_FISCAL INF,
               PRODUTO P
         WHERE INF.CD_PRODUTO = P.CD_PRODUTO
           AND INF.NR_DA_NOTA = ?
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
           AND (CAST(? AS VARCHAR2(1)) IS NULL OR D.TIPO = ?)) X
