-- SincronizarFechamentoRestaurante: a tab or table number of a request.
-- Parameters: 1 the request's code; 2 the number.
INSERT INTO COMESA_CODIGO_BARRA_ITEM (
  CODIGO,
  COMESA)
VALUES (?, ?)
