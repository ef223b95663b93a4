-- SincronizarLogistica: the delivery the database made for a new pickup request (the first by
-- code, should there be several).
-- Parameters: 1 the request.
SELECT CD_LOGISTICA FROM LOGISTICA WHERE CD_RETIRADA = ? ORDER BY CD_LOGISTICA
