-- SincronizarLogistica: a photo of a delivery.
-- Parameters: 1 the photo; 2 the delivery; 3 the carrier; 4 when (DD/MM/YYYY HH24:MI:SS); 5 the
-- file name; 6, 7 latitude and longitude; 8 the kind of photo.
INSERT INTO LOGISTICA_FOTO
  (CD_LOGISTICA_FOTO, CD_LOGISTICA, CD_TRANSPORTADORA, DT_FOTO, ARQUIVO_FOTO, LATITUDE, LONGITUDE, TIPO_FOTO)
VALUES (?, ?, ?, TO_DATE(?, 'DD/MM/YYYY HH24:MI:SS'), ?, ?, ?, ?)
