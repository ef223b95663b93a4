-- SincronizarLancamento: one launch on a tab or a table.
-- Parameters: 1 the new code; 2 customer; 3 tab; 4 table; 5 the tab's customer control code.
INSERT INTO LANCAMENTO_REST (
  CD_LANCAMENTO_REST,
  CD_CLIENTE,
  CD_COMANDA,
  CD_LOCAL_REST,
  CD_CONTROLE_CLIENTE_REST)
VALUES (?, ?, ?, ?, ?)
