-- SincronizarLogistica: the pickup request a delivery was made for.
-- Parameters: 1 the request.
SELECT * FROM RETIRADA_PEDIDO WHERE NREG = ?
