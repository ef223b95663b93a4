-- SincronizarFechamentoRestaurante: blocks the tables of a number once their bill was asked for.
-- Parameters: 1 the table number.
UPDATE LOCAL_REST
   SET AO_BLOQUEADA = 'S'
 WHERE NR_LOCAL_REST = ?
