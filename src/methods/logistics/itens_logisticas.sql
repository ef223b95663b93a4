-- GetListaLogistica, nested: the items of the deliveries whose codes fill {KEYS}, the statement
-- RetornaSQLItensLogistica answers for one delivery, for a whole page at once: each delivery's
-- lines from the item view of its sale type (counter sales, budgets, transfers; any other type
-- the stock exits' view), by delivery and document line.
WITH L AS (SELECT LG.CD_LOGISTICA, LG.TIPO_VENDA, LG.NR_VENDA FROM LOGISTICA LG WHERE LG.CD_LOGISTICA IN ({KEYS})),
     B AS (SELECT L.CD_LOGISTICA, L.TIPO_VENDA, V.CODIGO, V.PRODUTO, V.CD_PRODUTO, V.NREG, V.NO_PRODUTO, V.QUANTIDADE
             FROM L INNER JOIN V_DETALHES_VB_LOGISTICA V ON V.CODIGO = L.NR_VENDA
            WHERE L.TIPO_VENDA = 'V'
           UNION ALL
           SELECT L.CD_LOGISTICA, L.TIPO_VENDA, V.CODIGO, V.PRODUTO, V.CD_PRODUTO, V.NREG, V.NO_PRODUTO, V.QUANTIDADE
             FROM L INNER JOIN V_DETALHES_ORC_LOGISTICA V ON V.CODIGO = L.NR_VENDA
            WHERE L.TIPO_VENDA = 'O'
           UNION ALL
           SELECT L.CD_LOGISTICA, L.TIPO_VENDA, V.CODIGO, V.PRODUTO, V.CD_PRODUTO, V.NREG, V.NO_PRODUTO, V.QUANTIDADE
             FROM L INNER JOIN V_DETALHES_TRANSF_LOGISTICA V ON V.CODIGO = L.NR_VENDA
            WHERE L.TIPO_VENDA IN ('T', 'TR')
           UNION ALL
           SELECT L.CD_LOGISTICA, L.TIPO_VENDA, V.CODIGO, V.PRODUTO, V.CD_PRODUTO, V.NREG, V.NO_PRODUTO, V.QUANTIDADE
             FROM L INNER JOIN V_DETALHES_SAIDA_ESTOQUE V ON V.CODIGO = L.NR_VENDA
            WHERE L.TIPO_VENDA IS NULL OR L.TIPO_VENDA NOT IN ('V', 'O', 'T', 'TR'))
SELECT X.*,
       CASE WHEN X.QTD < X.QTD_AUX THEN 'S' ELSE '' END QTDLOG,
       CASE WHEN (SELECT VALOR FROM PARAMETRO WHERE CHAVE = 'UTILIZA_VOLUME_LOGISTICA') = 'S' THEN 0 ELSE X.QTD END QTD_VOLUME
  FROM (SELECT Y.CD_LOGISTICA, Y.CD_PRODUTO, Y.NREG_ITENS, Y.NO_PRODUTO, Y.NREG_CONFERENCIA, Y.QTD_AUX,
               NVL(Y.QTD_AUX, Y.RESTANTE) QTD,
               Y.RESTANTE MAX,
               Y.CD_ITEM_LOGISTICA
          FROM (SELECT B.CD_LOGISTICA,
                       B.PRODUTO CD_PRODUTO,
                       B.NREG NREG_ITENS,
                       B.NO_PRODUTO,
                       NVL(I.NREG_CONFERENCIA, 0) NREG_CONFERENCIA,
                       I.QTD QTD_AUX,
                       I.CD_ITEM_LOGISTICA,
                       B.QUANTIDADE
                       - NVL((SELECT SUM(IX.QTD)
                                FROM ITENS_LOGISTICA IX INNER JOIN LOGISTICA LX ON LX.CD_LOGISTICA = IX.CD_LOGISTICA
                               WHERE LX.NR_VENDA = B.CODIGO
                                 AND LX.TIPO_VENDA = B.TIPO_VENDA
                                 AND IX.NREG_ITENS = B.NREG
                                 AND LX.TIPO = 'C'
                                 AND LX.CD_LOGISTICA <> B.CD_LOGISTICA), 0)
                       - NVL((SELECT SUM(D.QTD) FROM DEVOLUCAO D
                               WHERE D.TIPO = B.TIPO_VENDA AND D.CHAVE_ORI = B.CODIGO AND D.CD_PRODUTO = B.CD_PRODUTO), 0) RESTANTE
                  FROM B
                 INNER JOIN PRODUTO P ON P.CD_PRODUTO = B.CD_PRODUTO
                 INNER JOIN (SELECT F.CD_LOGISTICA, F.CD_ITEM, F.NREG_ITENS, MIN(F.CD_ITEM_LOGISTICA) CD_ITEM_LOGISTICA
                               FROM ITENS_LOGISTICA F
                              WHERE F.CD_LOGISTICA IN (SELECT L.CD_LOGISTICA FROM L)
                              GROUP BY F.CD_LOGISTICA, F.CD_ITEM, F.NREG_ITENS) FI
                    ON FI.CD_LOGISTICA = B.CD_LOGISTICA AND FI.CD_ITEM = B.PRODUTO AND FI.NREG_ITENS = B.NREG
                 INNER JOIN ITENS_LOGISTICA I ON I.CD_ITEM_LOGISTICA = FI.CD_ITEM_LOGISTICA) Y) X
 ORDER BY X.CD_LOGISTICA, X.NREG_ITENS, X.CD_ITEM_LOGISTICA
