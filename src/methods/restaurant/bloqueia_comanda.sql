-- SincronizarFechamentoRestaurante: blocks the tabs of a number once their bill was asked for.
-- Parameters: 1 the tab number.
UPDATE COMANDA
   SET AO_BLOQUEADA = 'S'
 WHERE NR_COMANDA = ?
