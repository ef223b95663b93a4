-- What was launched and is still open on a table (AO_TIPO_CONTROLE_RESTAURANTE 'M': the table's
-- code) or on an open tab (otherwise: the tab's number), items not deleted: the unit price is the
-- sale price plus the complements of positive value, rounded to cents; 0 for a courtesy.
-- CONSUMO_COMANDA_TOTAL: one row, "Total: R$ " and the sum (courtesies count 0).
-- Values: the control kind, the number, the control kind, the number.
SELECT 'Total: R$ ' || TO_CHAR(NVL(SUM(X.VL_TOTAL), 0), 'FM999G999G990D90') TOTAL
  FROM (SELECT INITCAP(P.NO_PRODUTO) PRODUTO,
               CASE WHEN NVL(I.AO_CORTESIA, 'N') = 'S'
                    THEN 'Qtde: ' || TO_CHAR(I.QUANTIDADE) || ' - Cortesia'
                    ELSE 'R$ ' || TO_CHAR(Y.VL_UNITARIO, 'FM999G999G990D90') || ' x ' || TO_CHAR(I.QUANTIDADE)
                         || ' = R$ ' || TO_CHAR(ROUND(Y.VL_UNITARIO * NVL(I.QUANTIDADE, 0), 2), 'FM999G999G990D90') END TOTAL,
               L.DT_LANCAMENTO,
               I.QUANTIDADE,
               Y.VL_UNITARIO,
               ROUND(Y.VL_UNITARIO * NVL(I.QUANTIDADE, 0), 2) VL_TOTAL,
               NVL(I.AO_CORTESIA, 'N') AO_CORTESIA,
               I.OBSERVACAO,
               O.NO_OPERADOR,
               U.DS_UNIDADE,
               L.CD_LANCAMENTO_REST,
               I.CD_ITENS_LANCAMENTO_REST
          FROM LANCAMENTO_REST L
         INNER JOIN ITENS_LANCAMENTO_REST I ON I.CD_LANCAMENTO_REST = L.CD_LANCAMENTO_REST
         INNER JOIN PRODUTO P ON P.CD_PRODUTO = I.CD_PRODUTO
         INNER JOIN (SELECT IU.CD_ITENS_LANCAMENTO_REST,
                            CASE WHEN NVL(IU.AO_CORTESIA, 'N') = 'S' THEN 0
                                 ELSE PCK_UTILITARIOS.F_ROUND_ABNT(NVL(PU.VL_VENDA, 0)
                                        + NVL((SELECT SUM(PC.VALOR)
                                                 FROM ITENS_LANCAMENTO_REST_COMP IC
                                                INNER JOIN PRODUTO_COMPLEMENTO PC ON PC.CD_PRODUTO_COMPLEMENTO = IC.CD_PRODUTO_COMPLEMENTO
                                                WHERE IC.CD_ITENS_LANCAMENTO_REST = IU.CD_ITENS_LANCAMENTO_REST
                                                  AND PC.VALOR > 0), 0), 2, 'S') END VL_UNITARIO
                       FROM ITENS_LANCAMENTO_REST IU
                      INNER JOIN PRODUTO PU ON PU.CD_PRODUTO = IU.CD_PRODUTO) Y ON Y.CD_ITENS_LANCAMENTO_REST = I.CD_ITENS_LANCAMENTO_REST
          LEFT JOIN OPERADOR O ON O.CD_OPERADOR = I.CD_OPERADOR
          LEFT JOIN UNIDADES U ON U.CD_UNIDADE = P.UNIDADE_ESTOQUE
          LEFT JOIN COMANDA D ON D.CD_COMANDA = L.CD_COMANDA
         WHERE NVL(L.STATUS, 'A') = 'A'
           AND NVL(I.AO_EXCLUIDO, 'N') = 'N'
           AND ((CAST(? AS VARCHAR2(1)) = 'M' AND L.CD_LOCAL_REST = ?)
                OR (NVL(CAST(? AS VARCHAR2(1)), 'C') <> 'M' AND D.NR_COMANDA = ? AND D.DT_ENCERRAMENTO IS NULL))) X
