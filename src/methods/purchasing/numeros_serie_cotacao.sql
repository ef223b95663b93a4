-- GetListaNrSerie_Cotacao_new, inner statement: every available serial number (rental items
-- excepted) of the products on open, serial-controlled service-control lines; by number.
SELECT N.CD_NUMERO_SERIE,
       N.CD_NUMERO_SERIE_FOR,
       N.CD_PRODUTO,
       N.PESO
  FROM NUMERO_DE_SERIE N
 WHERE N.ATIVO = 'S'
   AND NVL(N.ITEM_LOCACAO,'N') = 'N'
   AND N.CD_PRODUTO IN (SELECT P.CD_PRODUTO
                          FROM COTACAO_NEW C
                         INNER JOIN PECAS_COTACAO_NEW P ON C.CD_COTACAO = P.CD_COTACAO
                         INNER JOIN PRODUTO PR ON P.CD_PRODUTO = PR.CD_PRODUTO
                         WHERE C.AOENCERRAMENTO = 'N'
                           AND C.AO_CANCELADO = 'N'
                           AND P.ITEM_REJEITADO = 'N'
                           AND NVL(PR.AO_CONTROLA_NUMERO_DE_SERIE,'N') = 'S'
                         GROUP BY P.CD_PRODUTO)
 ORDER BY N.CD_NUMERO_SERIE, N.NREG
