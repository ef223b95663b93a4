-- The line's quantity, weight and value from the serial numbers attached to it. The value: coil
-- value times coil weight when the coils weigh anything, else the line's unit value once per
-- serial number (its stored unit value when its quantity is 0, instead of dividing by zero).
SELECT NVL(SUM(N.PESO),0) PESO,
       COUNT(*) QTD,
       CASE WHEN NVL(SUM(CB.PESO),0) > 0 THEN NVL(SUM(NVL(CB.VALOR,0) * NVL(CB.PESO,0)),0)
            ELSE NVL(SUM(CASE WHEN NVL(PC.QUANTIDADE,0) = 0 THEN PC.VL_UNITARIO
                              ELSE PC.VL_TOTAL / PC.QUANTIDADE END),0)
       END VL_TOTAL
  FROM PECAS_COTACAO_NEW PC
 INNER JOIN PRODUTO P ON PC.CD_PRODUTO = P.CD_PRODUTO
 INNER JOIN NUMERO_DE_SERIE N ON N.CHAVE_DEST_CTL = PC.NREG AND N.SEQ_DEST_CTL = PC.CD_SEQUENCIA
  LEFT JOIN CSV_BOBINA CB ON CB.LOTE_PI = N.CD_NUMERO_SERIE
 WHERE P.AO_CONTROLA_NUMERO_DE_SERIE = 'S'
   AND PC.NREG = ?
