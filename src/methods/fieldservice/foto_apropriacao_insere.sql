-- A photo of an appropriation. Parameters: key, appropriation, photo time (text), file name
-- (relative to the service image folder), technician, latitude, longitude.
INSERT INTO APROPRIACAO_FOTO (
  CD_APROPRIACAO_FOTO,
  CD_SERV_APRO_ORC,
  DT_FOTO,
  ARQUIVO_FOTO,
  CD_OPERADOR,
  LATITUDE,
  LONGITUDE)
VALUES (
  ?,
  ?,
  TO_DATE(?, 'DD/MM/YYYY HH24:MI:SS'),
  ?,
  ?,
  ?,
  ?)
