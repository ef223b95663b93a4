-- DesignaLogisticaTransportadora: the deliveries of a counter sale still waiting for designation.
-- Parameters: 1 the sale.
SELECT CD_LOGISTICA
  FROM LOGISTICA
 WHERE TIPO_VENDA = 'V'
   AND CD_SEQ = 0
   AND NR_VENDA = ?
   AND DT_DESIGNACAO IS NULL
   AND STATUS = 'P'
