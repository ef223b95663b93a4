-- DesignaLogisticaTransportadora: the carrier deliveries are designated to exists.
-- Parameters: 1 the carrier.
SELECT CD_TRANSPORTADORA FROM TRANSPORTADORA WHERE CD_TRANSPORTADORA = ?
