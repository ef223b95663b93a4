-- SincronizarLogisticaAusencia: a failed delivery attempt (nobody to receive).
-- Parameters: 1 the attempt; 2 the delivery; 3 the carrier; 4 when (DD/MM/YYYY HH24:MI:SS);
-- 5 the note (upper case); 6, 7 latitude and longitude.
INSERT INTO LOGISTICA_AUSENCIA
  (CD_LOGISTICA_AUSENCIA, CD_LOGISTICA, CD_TRANSPORTADORA, DT_TENTATIVA, OBSERVACAO, LATITUDE, LONGITUDE)
VALUES (?, ?, ?, TO_DATE(?, 'DD/MM/YYYY HH24:MI:SS'), UPPER(?), ?, ?)
