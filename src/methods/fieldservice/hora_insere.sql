-- A new worked-time interval recorded by the device (forms 'A'); without an end it stays open.
-- Parameters: key, appropriation, start (text), start latitude, start longitude, end (text or
-- NULL), end form ('A' or NULL), end latitude, end longitude, justification.
INSERT INTO HORA_TRAB_SERV_ORC (
  NREG,
  CD_SERV_APRO_ORC,
  HORA_INI,
  LATITUDE_INI,
  LONGITUDE_INI,
  FORMA_INI,
  HORA_FIM,
  FORMA_FIM,
  LATITUDE_FIM,
  LONGITUDE_FIM,
  JUSTIFICATIVA)
VALUES (
  ?,
  ?,
  TO_DATE(?, 'DD/MM/YYYY HH24:MI:SS'),
  ?,
  ?,
  'A',
  TO_DATE(?, 'DD/MM/YYYY HH24:MI:SS'),
  ?,
  ?,
  ?,
  ?)
