-- SincronizarLogistica, SincronizarLogisticaAusencia: the delivery a device reports on exists.
-- Parameters: 1 the delivery.
SELECT CD_LOGISTICA FROM LOGISTICA WHERE CD_LOGISTICA = ?
