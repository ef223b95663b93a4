-- HISTORICO_PEDIDO_CLIENTE: the latest documents of the operator's mobile customers (per customer
-- the five counter sales without returns, five budgets and five open quotations with the highest
-- codes; sales and budgets closed within QUANTIDADE_DIA_HISTORICO_PEDIDOS days), as four display
-- lines, numbered in LINHA_SYNC. The caller's extra text may add a WHERE clause (a window on
-- LINHA_SYNC). Values, five times (one per member): the operator, then the customer twice (NULL:
-- every customer).
SELECT *
  FROM (SELECT {ROWNUM} LINHA_SYNC, X.*
          FROM (SELECT Y.TIPO || ': ' || Y.CODIGO || ' - Saldo: R$ ' || TO_CHAR(Y.VALOR - Y.VL_DEVOLUCAO, 'FM999G999G990D90') DESC_LINHA1,
                       TO_CHAR(Y.DATA, 'DD/MM/YYYY') || ' - Total: R$ ' || TO_CHAR(Y.VALOR, 'FM999G999G990D90')
                         || ' - Dev: R$ ' || TO_CHAR(Y.VL_DEVOLUCAO, 'FM999G999G990D90') DESC_LINHA2,
                       CASE WHEN Y.NR_NOTA > 0
                            THEN 'NF: ' || Y.NR_NOTA
                                 || CASE WHEN Y.DATA_NF IS NULL THEN '' ELSE ' de ' || TO_CHAR(Y.DATA_NF, 'DD/MM/YYYY') END
                                 || ' - ' || Y.STATUS
                            ELSE Y.STATUS END DESC_LINHA3,
                       CASE WHEN Y.NO_TRANSPORTADORA IS NULL THEN '' ELSE 'Transp: ' || Y.NO_TRANSPORTADORA || ' - ' END
                         || 'Histórico: ' || Y.HISTORICO DESC_LINHA4,
                       Y.CD_CLIENTE,
                       Y.CODIGO,
                       Y.TIPO,
                       Y.DATA,
                       Y.VALOR,
                       Y.NR_NOTA
                  FROM (
                SELECT *
                  FROM (SELECT ROW_NUMBER() OVER(PARTITION BY A.CD_CLIENTE ORDER BY A.CODIGO DESC) LINHA,
                               A.*
                          FROM (SELECT 'Venda balcão' TIPO,
                       IA.NR_VENDA CODIGO,
                       0 SEQUENCIA,
                       IA.DATA DATA,
                       IA.CD_CLIENTE,
                       NVL(IA.VL_TOTAL_LIQUIDO, 0) VALOR,
                       NVL((SELECT SUM(NVL(D.VL_TOTAL_DEV, 0) + NVL(D.VL_IPI, 0) + NVL(D.VL_ICMS_SUB, 0)) FROM DEVOLUCAO D
                             WHERE D.CHAVE_ORI = IA.NR_VENDA AND D.TIPO = 'V'), 0) VL_DEVOLUCAO,
                       'Sem Status' STATUS,
                       (NVL(IA.VL_TOTAL_PECAS,0) - NVL(IA.VL_TOTAL_DESCONTO,0)) VL_PRODUTO,
                       NVL((SELECT SUM(IL.VL_TOTAL) FROM ITENS_LOGISTICA IL INNER JOIN LOGISTICA LC ON LC.CD_LOGISTICA = IL.CD_LOGISTICA
                             WHERE LC.TIPO_VENDA = 'V' AND LC.NR_VENDA = IA.NR_VENDA), 0) VL_CONFERIDO,
                       NVL((SELECT H.OBS FROM HISTORICO_OBS_VENDA_BALCAO H WHERE H.CD_HISTORICO = (SELECT MAX(H2.CD_HISTORICO) FROM HISTORICO_OBS_VENDA_BALCAO H2 WHERE H2.NR_VENDA = IA.NR_VENDA)), 'Sem histórico') HISTORICO,
                       NVL(IA.NR_NOTA, 0) NR_NOTA,
                       NVL(T.ABREVIADO_MOBILE, SUBSTR(T.NO_TRANSPORTADORA, 1, 10)) NO_TRANSPORTADORA,
                       PCK_FISCAL.F_RETORNA_DATA_NF(IA.NR_VENDA,0,'V') DATA_NF
                  FROM VENDAS_BALCAO IA
                 INNER JOIN CLIENTE C ON C.CD_CLIENTE = IA.CD_CLIENTE
                 INNER JOIN CLIENTE_CATEGORIA_OPERADOR CO ON CO.CD_CLIENTE = C.CD_CLIENTE
                 INNER JOIN CATEGORIA_COTACAO_ORCAMENTO CC ON CC.CD_CATEGORIA = CO.CD_CATEGORIA
                 INNER JOIN OPERADOR O ON O.CD_OPERADOR = CO.CD_OPERADOR
                  LEFT JOIN TRANSPORTADORA T ON T.CD_TRANSPORTADORA = IA.CD_TRANSPORTADORA
                 WHERE O.CD_OPERADOR = ?
                   AND CO.AO_MOBILE = 'S'
                   AND NVL(IA.AO_CANCELADO, 'N') = 'N' 
                   AND (CAST(? AS VARCHAR2(4000)) IS NULL OR C.CD_CLIENTE = ?)
                   AND IA.DT_ENCERRAMENTO IS NOT NULL
                   AND TRUNC(IA.DT_ENCERRAMENTO) >= TRUNC({SYSDATE} - TO_NUMBER(F_VERIFICA_PARAMETRO('QUANTIDADE_DIA_HISTORICO_PEDIDOS')))
                   AND NVL(IA.VL_DEVOLUCAO, 0) = 0
                   AND NOT EXISTS (SELECT 1 FROM LOGISTICA LN WHERE LN.NR_VENDA = IA.NR_VENDA AND LN.TIPO_VENDA = 'V' AND LN.NR_NOTA IS NOT NULL)
                                UNION
                                SELECT 'Venda balcão' TIPO,
                       IA.NR_VENDA CODIGO,
                       0 SEQUENCIA,
                       IA.DATA DATA,
                       IA.CD_CLIENTE,
                       NVL(IA.VL_TOTAL_LIQUIDO, 0) VALOR,
                       NVL((SELECT SUM(NVL(D.VL_TOTAL_DEV, 0) + NVL(D.VL_IPI, 0) + NVL(D.VL_ICMS_SUB, 0)) FROM DEVOLUCAO D
                             WHERE D.CHAVE_ORI = IA.NR_VENDA AND D.TIPO = 'V'), 0) VL_DEVOLUCAO,
                       'Sem Status' STATUS,
                       (NVL(IA.VL_TOTAL_PECAS,0) - NVL(IA.VL_TOTAL_DESCONTO,0)) VL_PRODUTO,
                       NVL((SELECT SUM(IL.VL_TOTAL) FROM ITENS_LOGISTICA IL INNER JOIN LOGISTICA LC ON LC.CD_LOGISTICA = IL.CD_LOGISTICA
                             WHERE LC.TIPO_VENDA = 'V' AND LC.NR_VENDA = IA.NR_VENDA), 0) VL_CONFERIDO,
                       NVL((SELECT H.OBS FROM HISTORICO_OBS_VENDA_BALCAO H WHERE H.CD_HISTORICO = (SELECT MAX(H2.CD_HISTORICO) FROM HISTORICO_OBS_VENDA_BALCAO H2 WHERE H2.NR_VENDA = IA.NR_VENDA)), 'Sem histórico') HISTORICO,
                       NVL(L.NR_NOTA, 0) NR_NOTA,
                       NVL(T.ABREVIADO_MOBILE, SUBSTR(T.NO_TRANSPORTADORA, 1, 10)) NO_TRANSPORTADORA,
                       PCK_FISCAL.F_RETORNA_DATA_NF(L.CD_LOGISTICA,0,'L') DATA_NF
                  FROM VENDAS_BALCAO IA
                 INNER JOIN CLIENTE C ON C.CD_CLIENTE = IA.CD_CLIENTE
                 INNER JOIN CLIENTE_CATEGORIA_OPERADOR CO ON CO.CD_CLIENTE = C.CD_CLIENTE
                 INNER JOIN CATEGORIA_COTACAO_ORCAMENTO CC ON CC.CD_CATEGORIA = CO.CD_CATEGORIA
                 INNER JOIN OPERADOR O ON O.CD_OPERADOR = CO.CD_OPERADOR
                 INNER JOIN LOGISTICA L ON IA.NR_VENDA = L.NR_VENDA AND L.TIPO_VENDA = 'V' AND L.NR_NOTA IS NOT NULL
                  LEFT JOIN TRANSPORTADORA T ON T.CD_TRANSPORTADORA = L.CD_TRANSPORTADORA
                 WHERE O.CD_OPERADOR = ?
                   AND CO.AO_MOBILE = 'S'
                   AND NVL(IA.AO_CANCELADO, 'N') = 'N' 
                   AND (CAST(? AS VARCHAR2(4000)) IS NULL OR C.CD_CLIENTE = ?)
                   AND IA.DT_ENCERRAMENTO IS NOT NULL
                   AND TRUNC(IA.DT_ENCERRAMENTO) >= TRUNC({SYSDATE} - TO_NUMBER(F_VERIFICA_PARAMETRO('QUANTIDADE_DIA_HISTORICO_PEDIDOS')))
                   AND NVL(IA.VL_DEVOLUCAO, 0) = 0) A) VB
                 WHERE LINHA BETWEEN 1 AND 5
                UNION
                SELECT *
                  FROM (SELECT ROW_NUMBER() OVER(PARTITION BY A.CD_CLIENTE ORDER BY A.CODIGO DESC) LINHA,
                               A.*
                          FROM (SELECT 'Orçamento' TIPO,
                       IA.CD_ORCAMENTO CODIGO,
                       IA.CD_SEQUENCIA SEQUENCIA,
                       IA.DT_ORCAMENTO DATA,
                       IA.CD_CLIENTE,
                       NVL(IA.VL_TOTAL_LIQUIDO, 0) VALOR,
                       NVL((SELECT SUM(NVL(D.VL_TOTAL_DEV, 0) + NVL(D.VL_IPI, 0) + NVL(D.VL_ICMS_SUB, 0)) FROM DEVOLUCAO D
                             WHERE D.CHAVE_ORI = IA.CD_ORCAMENTO AND D.SEQUENCIA_ORI = IA.CD_SEQUENCIA AND D.TIPO = 'O'), 0) VL_DEVOLUCAO,
                       NVL(INITCAP(S.DESCRICAO), 'Sem Status') STATUS,
                       (NVL(IA.VL_TOTAL_PECAS,0) - NVL(IA.VL_TOTAL_DESCONTO,0)) VL_PRODUTO,
                       NVL((SELECT SUM(IL.VL_TOTAL) FROM ITENS_LOGISTICA IL INNER JOIN LOGISTICA LC ON LC.CD_LOGISTICA = IL.CD_LOGISTICA
                             WHERE LC.TIPO_VENDA = 'O' AND LC.NR_VENDA = IA.CD_ORCAMENTO AND LC.CD_SEQ = IA.CD_SEQUENCIA), 0) VL_CONFERIDO,
                       NVL((SELECT H.OBS FROM HISTORICO_OBS_ORCAMENTO H WHERE H.CD_HISTORICO = (SELECT MAX(H2.CD_HISTORICO) FROM HISTORICO_OBS_ORCAMENTO H2 WHERE H2.CD_ORCAMENTO = IA.CD_ORCAMENTO AND H2.CD_SEQUENCIA = IA.CD_SEQUENCIA)), 'Sem histórico') HISTORICO,
                       NVL(IA.NR_NOTA, 0) NR_NOTA,
                       NVL(T.ABREVIADO_MOBILE, SUBSTR(T.NO_TRANSPORTADORA, 1, 10)) NO_TRANSPORTADORA,
                       PCK_FISCAL.F_RETORNA_DATA_NF(IA.CD_ORCAMENTO,IA.CD_SEQUENCIA,'O') DATA_NF
                  FROM ORCAMENTO IA
                 INNER JOIN CLIENTE C ON C.CD_CLIENTE = IA.CD_CLIENTE
                 INNER JOIN CLIENTE_CATEGORIA_OPERADOR CO ON CO.CD_CLIENTE = C.CD_CLIENTE
                 INNER JOIN CATEGORIA_COTACAO_ORCAMENTO CC ON CC.CD_CATEGORIA = CO.CD_CATEGORIA
                 INNER JOIN OPERADOR O ON O.CD_OPERADOR = CO.CD_OPERADOR
                  LEFT JOIN STATUS S ON S.CD_STATUS = IA.CD_STATUS
                  LEFT JOIN TRANSPORTADORA T ON T.CD_TRANSPORTADORA = IA.CD_TRANSPORTADORA
                 WHERE O.CD_OPERADOR = ?
                   AND CO.AO_MOBILE = 'S'
                   AND NVL(IA.AO_CANCELADO, 'N') = 'N' 
                   AND (CAST(? AS VARCHAR2(4000)) IS NULL OR C.CD_CLIENTE = ?)
                   AND IA.DT_ENCERRAMENTO IS NOT NULL
                   AND TRUNC(IA.DT_ENCERRAMENTO) >= TRUNC({SYSDATE} - TO_NUMBER(F_VERIFICA_PARAMETRO('QUANTIDADE_DIA_HISTORICO_PEDIDOS')))
                   AND IA.CD_ORCAMENTO < 100000000
                   AND NOT EXISTS (SELECT 1 FROM LOGISTICA LN WHERE LN.TIPO_VENDA = 'O' AND LN.NR_VENDA = IA.CD_ORCAMENTO AND LN.CD_SEQ = IA.CD_SEQUENCIA AND LN.NR_NOTA IS NOT NULL)
                                UNION
                                SELECT 'Orçamento' TIPO,
                       IA.CD_ORCAMENTO CODIGO,
                       IA.CD_SEQUENCIA SEQUENCIA,
                       IA.DT_ORCAMENTO DATA,
                       IA.CD_CLIENTE,
                       NVL(IA.VL_TOTAL_LIQUIDO, 0) VALOR,
                       NVL((SELECT SUM(NVL(D.VL_TOTAL_DEV, 0) + NVL(D.VL_IPI, 0) + NVL(D.VL_ICMS_SUB, 0)) FROM DEVOLUCAO D
                             WHERE D.CHAVE_ORI = IA.CD_ORCAMENTO AND D.SEQUENCIA_ORI = IA.CD_SEQUENCIA AND D.TIPO = 'O'), 0) VL_DEVOLUCAO,
                       NVL(INITCAP(S.DESCRICAO), 'Sem Status') STATUS,
                       (NVL(IA.VL_TOTAL_PECAS,0) - NVL(IA.VL_TOTAL_DESCONTO,0)) VL_PRODUTO,
                       NVL((SELECT SUM(IL.VL_TOTAL) FROM ITENS_LOGISTICA IL INNER JOIN LOGISTICA LC ON LC.CD_LOGISTICA = IL.CD_LOGISTICA
                             WHERE LC.TIPO_VENDA = 'O' AND LC.NR_VENDA = IA.CD_ORCAMENTO AND LC.CD_SEQ = IA.CD_SEQUENCIA), 0) VL_CONFERIDO,
                       NVL((SELECT H.OBS FROM HISTORICO_OBS_ORCAMENTO H WHERE H.CD_HISTORICO = (SELECT MAX(H2.CD_HISTORICO) FROM HISTORICO_OBS_ORCAMENTO H2 WHERE H2.CD_ORCAMENTO = IA.CD_ORCAMENTO AND H2.CD_SEQUENCIA = IA.CD_SEQUENCIA)), 'Sem histórico') HISTORICO,
                       NVL(L.NR_NOTA, 0) NR_NOTA,
                       NVL(T.ABREVIADO_MOBILE, SUBSTR(T.NO_TRANSPORTADORA, 1, 10)) NO_TRANSPORTADORA,
                       PCK_FISCAL.F_RETORNA_DATA_NF(L.CD_LOGISTICA,0,'L') DATA_NF
                  FROM ORCAMENTO IA
                 INNER JOIN CLIENTE C ON C.CD_CLIENTE = IA.CD_CLIENTE
                 INNER JOIN CLIENTE_CATEGORIA_OPERADOR CO ON CO.CD_CLIENTE = C.CD_CLIENTE
                 INNER JOIN CATEGORIA_COTACAO_ORCAMENTO CC ON CC.CD_CATEGORIA = CO.CD_CATEGORIA
                 INNER JOIN OPERADOR O ON O.CD_OPERADOR = CO.CD_OPERADOR
                  LEFT JOIN STATUS S ON S.CD_STATUS = IA.CD_STATUS
                 INNER JOIN LOGISTICA L ON IA.CD_ORCAMENTO = L.NR_VENDA AND IA.CD_SEQUENCIA = L.CD_SEQ AND L.TIPO_VENDA = 'O' AND L.NR_NOTA IS NOT NULL
                  LEFT JOIN TRANSPORTADORA T ON T.CD_TRANSPORTADORA = L.CD_TRANSPORTADORA
                 WHERE O.CD_OPERADOR = ?
                   AND CO.AO_MOBILE = 'S'
                   AND NVL(IA.AO_CANCELADO, 'N') = 'N' 
                   AND (CAST(? AS VARCHAR2(4000)) IS NULL OR C.CD_CLIENTE = ?)
                   AND IA.DT_ENCERRAMENTO IS NOT NULL
                   AND TRUNC(IA.DT_ENCERRAMENTO) >= TRUNC({SYSDATE} - TO_NUMBER(F_VERIFICA_PARAMETRO('QUANTIDADE_DIA_HISTORICO_PEDIDOS')))
                   AND IA.CD_ORCAMENTO < 100000000) A) ORC
                 WHERE LINHA BETWEEN 1 AND 5
                UNION
                SELECT *
                  FROM (SELECT ROW_NUMBER() OVER(PARTITION BY IA.CD_CLIENTE ORDER BY IA.CD_COTACAO DESC) LINHA,
                       'Cotação' TIPO,
                       IA.CD_COTACAO CODIGO,
                       0 SEQUENCIA,
                       IA.DT_COTACAO DATA,
                       IA.CD_CLIENTE,
                       NVL(IA.VL_TOTAL_LIQUIDO, 0) VALOR,
                       0 VL_DEVOLUCAO,
                       'Sem Status' STATUS,
                       (NVL(IA.VL_TOTAL_PECAS,0) - NVL(IA.VL_TOTAL_DESCONTO,0)) VL_PRODUTO,
                       0 VL_CONFERIDO,
                       NVL((SELECT H.OBS FROM HISTORICO_OBS_COTACAO H WHERE H.CD_HISTORICO = (SELECT MAX(H2.CD_HISTORICO) FROM HISTORICO_OBS_COTACAO H2 WHERE H2.CD_COTACAO = IA.CD_COTACAO)), 'Sem histórico') HISTORICO,
                       NVL(IA.NR_NOTA, 0) NR_NOTA,
                       NVL(T.ABREVIADO_MOBILE, SUBSTR(T.NO_TRANSPORTADORA, 1, 10)) NO_TRANSPORTADORA,
                       CAST(NULL AS DATE) DATA_NF
                  FROM COTACAO IA
                 INNER JOIN CLIENTE C ON C.CD_CLIENTE = IA.CD_CLIENTE
                 INNER JOIN CLIENTE_CATEGORIA_OPERADOR CO ON CO.CD_CLIENTE = C.CD_CLIENTE
                 INNER JOIN CATEGORIA_COTACAO_ORCAMENTO CC ON CC.CD_CATEGORIA = CO.CD_CATEGORIA
                 INNER JOIN OPERADOR O ON O.CD_OPERADOR = CO.CD_OPERADOR
                  LEFT JOIN TRANSPORTADORA T ON T.CD_TRANSPORTADORA = IA.CD_TRANSPORTADORA
                 WHERE O.CD_OPERADOR = ?
                   AND CO.AO_MOBILE = 'S'
                   AND NVL(IA.AO_CANCELADO, 'N') = 'N' 
                   AND (CAST(? AS VARCHAR2(4000)) IS NULL OR C.CD_CLIENTE = ?)
                   AND IA.AOENCERRAMENTO = 'N'
                   AND IA.CD_COTACAO < 100000000
                   AND NVL(IA.CD_ORCAMENTO, 0) = 0) COT
                 WHERE LINHA BETWEEN 1 AND 5
                 ORDER BY CD_CLIENTE, TIPO, CODIGO DESC, SEQUENCIA, NR_NOTA
                
                       ) Y) X) Z
