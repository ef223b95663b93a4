-- Sales of an operator: closed budgets he realised (goods net of returns with additions, ICMS-ST
-- and IPI, plus their services that were not rejected) and his closed counter sales (goods net of
-- returns the same way), not cancelled, of a company of his, with their freight.
-- DASHBOARD_META_OPERADOR_TOTAL: the totals of those closed inside the competence period of the
-- date, with the operator's target for it.
-- Values: the operator and the date (target); per member (two): the date, the operator twice.
SELECT ROUND(NVL(SUM(X.TOTAL_VENDA), 0), 2) TOTAL_VENDA,
       NVL(SUM(X.VL_FRETE), 0) VL_FRETE,
       PCK_UTILITARIOS.F_META_OPERADOR_TOTAL(TO_NUMBER(?), TO_DATE(?, 'DD/MM/RRRR')) VL_META
  FROM (SELECT 'O' TIPO,
               IA.CD_CATEGORIA,
               NVL((SELECT SUM((NVL(PC.QUANTIDADE, 0) - NVL(PC.QTD_DEVOLUCAO, 0))
                            * (NVL(PC.VL_UNITARIO_ACRESCIMO, 0)
                               + CASE WHEN NVL(PC.QUANTIDADE, 0) = 0 THEN 0 ELSE (NVL(PC.VL_ICMS_SUB, 0) + NVL(PC.VL_IPI, 0)) / PC.QUANTIDADE END))
                   FROM PECAS_ORCAMENTO PC
                  WHERE PC.CD_ORCAMENTO = IA.CD_ORCAMENTO AND PC.CD_SEQUENCIA = IA.CD_SEQUENCIA
                    AND NVL(PC.ITEM_REJEITADO, 'N') = 'N'), 0)
               + NVL((SELECT SUM(NVL(SO.VL_TOTAL, 0) + NVL(SO.VL_ACRESCIMO, 0) - NVL(SO.VL_DESCONTO, 0))
                        FROM SERVICOS_ORCAMENTO SO
                       WHERE SO.CD_ORCAMENTO = IA.CD_ORCAMENTO AND SO.CD_SEQUENCIA = IA.CD_SEQUENCIA
                         AND NVL(SO.ITEM_REJEITADO, 'N') = 'N'), 0) TOTAL_VENDA,
               NVL(IA.VL_FRETE, 0) VL_FRETE,
               IA.DT_ENCERRAMENTO
          FROM ORCAMENTO IA
         INNER JOIN PERIODO_COMPETENCIA P ON TO_DATE(?, 'DD/MM/RRRR') BETWEEN P.DT_INICIAL AND P.DT_FINAL
         WHERE IA.CD_OPERADOR_REALIZACAO = ?
           AND IA.DT_ENCERRAMENTO IS NOT NULL
           AND NVL(IA.AO_CANCELADO, 'N') = 'N'
           AND IA.ID IN (SELECT OE.ID FROM OPERADOR_EMPRESA OE WHERE OE.CD_OPERADOR = ?)
           AND TRUNC(IA.DT_ENCERRAMENTO) BETWEEN P.DT_INICIAL AND P.DT_FINAL
        UNION ALL
        SELECT 'V' TIPO,
               IA.CD_CATEGORIA,
               NVL((SELECT SUM((NVL(PC.QTD_PRODUTO, 0) - NVL(PC.QTD_DEVOLUCAO, 0))
                            * (NVL(PC.VL_UNITARIO_ACRESCIMO, 0)
                               + CASE WHEN NVL(PC.QTD_PRODUTO, 0) = 0 THEN 0 ELSE (NVL(PC.VL_ICMS_SUB, 0) + NVL(PC.VL_IPI, 0)) / PC.QTD_PRODUTO END))
                   FROM ITENS_VENDA_BALCAO PC
                  WHERE PC.NR_VENDA = IA.NR_VENDA), 0) TOTAL_VENDA,
               NVL(IA.VL_FRETE, 0) VL_FRETE,
               IA.DT_ENCERRAMENTO
          FROM VENDAS_BALCAO IA
         INNER JOIN PERIODO_COMPETENCIA P ON TO_DATE(?, 'DD/MM/RRRR') BETWEEN P.DT_INICIAL AND P.DT_FINAL
         WHERE IA.CD_OPERADOR = ?
           AND IA.DT_ENCERRAMENTO IS NOT NULL
           AND NVL(IA.AO_CANCELADO, 'N') = 'N'
           AND IA.ID IN (SELECT OE.ID FROM OPERADOR_EMPRESA OE WHERE OE.CD_OPERADOR = ?)
           AND TRUNC(IA.DT_ENCERRAMENTO) BETWEEN P.DT_INICIAL AND P.DT_FINAL) X
