-- RetornaSQLItensLogistica: the item statement of one delivery, as the text the method answers
-- (the values are quoted into it there; nothing runs it inside the service, whose downloads use
-- itens_logisticas, the same statement for a whole page). The document lines of the delivery's
-- source document that the delivery carries, with the expected quantity: what the delivery's
-- first line of that product and document line holds (first: lowest CD_ITEM_LOGISTICA), else
-- what remains of the document line after the other deliveries of the document and the returns.
-- QTD_VOLUME is 0 when the quantities are counted per volume.
-- The item view stands as V_DETALHES_SAIDA_ESTOQUE B; the method puts the view of the sale type
-- in its place.
-- Parameters: 1, 2 the sale type (returns); 3 the delivery; 4 the document; 5 the delivery.
SELECT X.*,
       CASE WHEN X.QTD < X.QTD_AUX THEN 'S' ELSE '' END QTDLOG,
       CASE WHEN (SELECT VALOR FROM PARAMETRO WHERE CHAVE = 'UTILIZA_VOLUME_LOGISTICA') = 'S' THEN 0 ELSE X.QTD END QTD_VOLUME
  FROM (SELECT B.PRODUTO CD_PRODUTO,
               B.NREG NREG_ITENS,
               B.NO_PRODUTO,
               NVL(I.NREG_CONFERENCIA, 0) NREG_CONFERENCIA,
               I.QTD QTD_AUX,
               NVL(I.QTD, B.QUANTIDADE
                          - NVL((SELECT SUM(IX.QTD)
                                   FROM ITENS_LOGISTICA IX INNER JOIN LOGISTICA LX ON LX.CD_LOGISTICA = IX.CD_LOGISTICA
                                  WHERE LX.NR_VENDA = B.CODIGO
                                    AND LX.TIPO_VENDA = L.TIPO_VENDA
                                    AND IX.NREG_ITENS = B.NREG
                                    AND LX.TIPO = 'C'
                                    AND LX.CD_LOGISTICA <> L.CD_LOGISTICA), 0)
                          - NVL((SELECT SUM(D.QTD) FROM DEVOLUCAO D
                                  WHERE D.TIPO = ? AND D.CHAVE_ORI = B.CODIGO AND D.CD_PRODUTO = B.CD_PRODUTO), 0)) QTD,
               B.QUANTIDADE
               - NVL((SELECT SUM(IX.QTD)
                        FROM ITENS_LOGISTICA IX INNER JOIN LOGISTICA LX ON LX.CD_LOGISTICA = IX.CD_LOGISTICA
                       WHERE LX.NR_VENDA = B.CODIGO
                         AND LX.TIPO_VENDA = L.TIPO_VENDA
                         AND IX.NREG_ITENS = B.NREG
                         AND LX.TIPO = 'C'
                         AND LX.CD_LOGISTICA <> L.CD_LOGISTICA), 0)
               - NVL((SELECT SUM(D.QTD) FROM DEVOLUCAO D
                       WHERE D.TIPO = ? AND D.CHAVE_ORI = B.CODIGO AND D.CD_PRODUTO = B.CD_PRODUTO), 0) MAX,
               I.CD_ITEM_LOGISTICA
          FROM PRODUTO P
         INNER JOIN V_DETALHES_SAIDA_ESTOQUE B ON P.CD_PRODUTO = B.CD_PRODUTO
          LEFT JOIN (SELECT * FROM LOGISTICA L WHERE L.CD_LOGISTICA = ?) L ON B.CODIGO = L.NR_VENDA
          LEFT JOIN (SELECT F.CD_LOGISTICA, F.CD_ITEM, F.NREG_ITENS, MIN(F.CD_ITEM_LOGISTICA) CD_ITEM_LOGISTICA
                       FROM ITENS_LOGISTICA F
                      GROUP BY F.CD_LOGISTICA, F.CD_ITEM, F.NREG_ITENS) FI
                 ON FI.CD_LOGISTICA = L.CD_LOGISTICA AND FI.CD_ITEM = B.PRODUTO AND FI.NREG_ITENS = B.NREG
          LEFT JOIN ITENS_LOGISTICA I ON I.CD_ITEM_LOGISTICA = FI.CD_ITEM_LOGISTICA
         WHERE B.CODIGO = ?
           AND B.PRODUTO IN (SELECT IL.CD_ITEM FROM ITENS_LOGISTICA IL WHERE IL.CD_LOGISTICA = ? AND B.NREG = IL.NREG_ITENS)) X
 ORDER BY X.NREG_ITENS, X.CD_ITEM_LOGISTICA
