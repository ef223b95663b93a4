-- A new appropriation of a service line to a technician (kind 'S', not promised); closed when the
-- device reports a real end. Parameters: key, technician, NREG, planned start (text), planned end
-- (date-time), real end (text or NULL), closed 'S'/'N', signature file (or NULL), remark.
INSERT INTO APRO_SERV_ORC (
  CD_SERV_APRO_ORC,
  CD_OPERADOR,
  NREG,
  DT_INI_PREV,
  DT_FIM_PREV,
  DTFIM_REAL,
  AO_ENCERRADO,
  TIPO,
  PROMETIDO,
  IMAGEM_ASSINATURA,
  OBSERVACAO_OPERADOR)
VALUES (
  ?,
  ?,
  ?,
  TO_DATE(?, 'DD/MM/YYYY HH24:MI:SS'),
  ?,
  TO_DATE(?, 'DD/MM/YYYY HH24:MI:SS'),
  ?,
  'S',
  'N',
  ?,
  ?)
