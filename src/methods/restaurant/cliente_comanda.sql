-- SincronizarLancamento: the customer the tab is linked to (no row: no such tab).
-- Parameters: 1 the tab.
SELECT CD_CONTROLE_CLIENTE_REST
  FROM COMANDA
 WHERE CD_COMANDA = ?
