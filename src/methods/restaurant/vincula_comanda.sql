-- SincronizarControleClienteComanda: links the tab to its customer.
-- Parameters: 1 the customer control code; 2 the tab.
UPDATE COMANDA
   SET CD_CONTROLE_CLIENTE_REST = ?
 WHERE CD_COMANDA = ?
