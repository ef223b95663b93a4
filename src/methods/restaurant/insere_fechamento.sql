-- SincronizarFechamentoRestaurante: one bill-closing request from a device, dated by the database.
-- Parameters: 1 the code ("@$" + sequence value); 2 cover charge flag; 3 service charge flag;
-- 4 number of people.
INSERT INTO COMESA_CODIGO_BARRA (
  CODIGO,
  DT_GERACAO,
  AO_MOBILE,
  AO_COBRA_COUVERT,
  AO_COBRA_TX,
  QTD_PESSOA)
VALUES (?, {SYSDATE}, 'S', ?, ?, ?)
