-- DesignaLogisticaTransportadora: the delivery of a scanned volume, whatever its status.
-- Parameters: 1 the volume's bar code.
SELECT CD_LOGISTICA FROM VOLUME_LOGISTICA WHERE CODIGO_BARRA = ?
