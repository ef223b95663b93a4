-- Sales of an operator: closed budgets he realised (goods net of returns with additions, ICMS-ST
-- and IPI, plus their services that were not rejected) and his closed counter sales (goods net of
-- returns the same way), not cancelled, of a company of his, with their freight.
-- DASHBOARD_META_OPERADOR_ACOMPANHAMENTO: the totals per month of closing, from the first day of
-- the month three months back to today, with the operator's own target of each month; months in
-- calendar order (NR_MES, the month's number, beside its name MES).
-- Values: the operator (targets); per member (two): the operator twice.
SELECT X.TOTAL_VENDA,
       X.VL_FRETE,
       PCK_UTILITARIOS.F_META_OPERADOR_TOTAL(TO_NUMBER(?), TO_DATE('15/' || X.NR_MES || '/' || X.ANO, 'DD/MM/RRRR')) VL_META,
       F_REMOVE_CARACTERES_ESPECIAIS2(CASE X.NR_MES WHEN 1 THEN 'JANEIRO' WHEN 2 THEN 'FEVEREIRO' WHEN 3 THEN 'MARÇO' WHEN 4 THEN 'ABRIL' WHEN 5 THEN 'MAIO' WHEN 6 THEN 'JUNHO' WHEN 7 THEN 'JULHO' WHEN 8 THEN 'AGOSTO' WHEN 9 THEN 'SETEMBRO' WHEN 10 THEN 'OUTUBRO' WHEN 11 THEN 'NOVEMBRO' WHEN 12 THEN 'DEZEMBRO' END) MES,
       X.NR_MES,
       X.ANO
  FROM (SELECT ROUND(SUM(Y.TOTAL_VENDA), 2) TOTAL_VENDA,
               SUM(Y.VL_FRETE) VL_FRETE,
               EXTRACT(MONTH FROM Y.DT_ENCERRAMENTO) NR_MES,
               EXTRACT(YEAR FROM Y.DT_ENCERRAMENTO) ANO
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
         WHERE IA.CD_OPERADOR_REALIZACAO = ?
           AND IA.DT_ENCERRAMENTO IS NOT NULL
           AND NVL(IA.AO_CANCELADO, 'N') = 'N'
           AND IA.ID IN (SELECT OE.ID FROM OPERADOR_EMPRESA OE WHERE OE.CD_OPERADOR = ?)
           AND TRUNC(IA.DT_ENCERRAMENTO) BETWEEN TRUNC(LAST_DAY(ADD_MONTHS({SYSDATE}, -4)) + 1) AND TRUNC({SYSDATE})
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
         WHERE IA.CD_OPERADOR = ?
           AND IA.DT_ENCERRAMENTO IS NOT NULL
           AND NVL(IA.AO_CANCELADO, 'N') = 'N'
           AND IA.ID IN (SELECT OE.ID FROM OPERADOR_EMPRESA OE WHERE OE.CD_OPERADOR = ?)
           AND TRUNC(IA.DT_ENCERRAMENTO) BETWEEN TRUNC(LAST_DAY(ADD_MONTHS({SYSDATE}, -4)) + 1) AND TRUNC({SYSDATE})) Y
         GROUP BY EXTRACT(YEAR FROM Y.DT_ENCERRAMENTO), EXTRACT(MONTH FROM Y.DT_ENCERRAMENTO)) X
 ORDER BY X.ANO, X.NR_MES
