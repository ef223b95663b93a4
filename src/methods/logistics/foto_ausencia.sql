-- SincronizarLogisticaAusencia: a photo of a failed attempt.
-- Parameters: 1 the photo; 2 the delivery; 3 the carrier; 4 the attempt; 5 when
-- (DD/MM/YYYY HH24:MI:SS); 6 the file name; 7, 8 latitude and longitude.
INSERT INTO LOGISTICA_FOTO
  (CD_LOGISTICA_FOTO, CD_LOGISTICA, CD_TRANSPORTADORA, CD_LOGISTICA_AUSENCIA, DT_FOTO, ARQUIVO_FOTO, LATITUDE, LONGITUDE)
VALUES (?, ?, ?, ?, TO_DATE(?, 'DD/MM/YYYY HH24:MI:SS'), ?, ?, ?)
