-- DesignaLogisticaTransportadora: a delivery by its code, whatever its status.
-- Parameters: 1 the delivery.
SELECT CD_LOGISTICA FROM LOGISTICA WHERE CD_LOGISTICA = ?
