-- SincronizarControleClienteComanda: the customer of a tab.
-- Parameters: 1 the new code; 2 customer; 3 customer name; 4, 5 the two free fields.
INSERT INTO CONTROLE_CLIENTE_REST (
  CD_CONTROLE_CLIENTE_REST,
  CD_CLIENTE,
  NO_CLIENTE,
  DINAMICO1,
  DINAMICO2)
VALUES (?, ?, ?, ?, ?)
