-- HISTORICO_PEDIDO_OPERADOR_ITENS, a document not invoiced (and a quotation invoiced under the
-- delivery integration, which has no delivered items of its own): the document's own items, unit
-- values with additions, IPI and ICMS-ST per unit, as display lines.
-- Values: the document code and the kind text (the CODIGO and TIPO columns), then per member (budget,
-- quotation, counter sale): the kind letter, the document code.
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
               PR.NO_PRODUTO,
               NVL(P.VL_UNITARIO_ACRESCIMO, 0) + CASE WHEN NVL(P.QUANTIDADE, 0) = 0 THEN 0 ELSE NVL(P.VL_IPI, 0) / P.QUANTIDADE END + CASE WHEN NVL(P.QUANTIDADE, 0) = 0 THEN 0 ELSE NVL(P.VL_ICMS_SUB, 0) / P.QUANTIDADE END VL_UNITARIO,
               (NVL(P.VL_UNITARIO_ACRESCIMO, 0) + NVL(P.VL_IPI, 0) + NVL(P.VL_ICMS_SUB, 0)) * NVL(P.QUANTIDADE, 0) VL_TOTAL,
               P.QUANTIDADE QUANTIDADE,
               NVL(P.QTD_DEVOLUCAO, 0) QTD_DEVOLUCAO
          FROM PECAS_ORCAMENTO P,
               PRODUTO PR
         WHERE P.CD_PRODUTO = PR.CD_PRODUTO
           AND CAST(? AS VARCHAR2(1)) = 'O'
           AND P.CD_ORCAMENTO = ?
                UNION ALL
        SELECT P.CD_PRODUTO,
               PR.NO_PRODUTO,
               NVL(P.VL_UNITARIO_ACRESCIMO, 0) + CASE WHEN NVL(P.QUANTIDADE, 0) = 0 THEN 0 ELSE NVL(P.VL_IPI, 0) / P.QUANTIDADE END + CASE WHEN NVL(P.QUANTIDADE, 0) = 0 THEN 0 ELSE NVL(P.VL_ICMS_SUB, 0) / P.QUANTIDADE END VL_UNITARIO,
               (NVL(P.VL_UNITARIO_ACRESCIMO, 0) + NVL(P.VL_IPI, 0) + NVL(P.VL_ICMS_SUB, 0)) * NVL(P.QUANTIDADE, 0) VL_TOTAL,
               P.QUANTIDADE QUANTIDADE,
               0 QTD_DEVOLUCAO
          FROM PECAS_COTACAO P,
               PRODUTO PR
         WHERE P.CD_PRODUTO = PR.CD_PRODUTO
           AND CAST(? AS VARCHAR2(1)) = 'C'
           AND P.CD_COTACAO = ?
                UNION ALL
        SELECT P.CD_PRODUTO,
               PR.NO_PRODUTO,
               NVL(P.VL_UNITARIO_ACRESCIMO, 0) + CASE WHEN NVL(P.QTD_PRODUTO, 0) = 0 THEN 0 ELSE NVL(P.VL_IPI, 0) / P.QTD_PRODUTO END + CASE WHEN NVL(P.QTD_PRODUTO, 0) = 0 THEN 0 ELSE NVL(P.VL_ICMS_SUB, 0) / P.QTD_PRODUTO END VL_UNITARIO,
               (NVL(P.VL_UNITARIO_ACRESCIMO, 0) + NVL(P.VL_IPI, 0) + NVL(P.VL_ICMS_SUB, 0)) * NVL(P.QTD_PRODUTO, 0) VL_TOTAL,
               P.QTD_PRODUTO QUANTIDADE,
               NVL(P.QTD_DEVOLUCAO, 0) QTD_DEVOLUCAO
          FROM ITENS_VENDA_BALCAO P,
               PRODUTO PR
         WHERE P.CD_PRODUTO = PR.CD_PRODUTO
           AND CAST(? AS VARCHAR2(1)) = 'V'
           AND P.NR_VENDA = ?) X
