-- DesignaLogisticaTransportadora: the deliveries of a budget still waiting for designation.
-- Parameters: 1 the budget's sequence; 2 the budget.
SELECT CD_LOGISTICA
  FROM LOGISTICA
 WHERE TIPO_VENDA = 'O'
   AND CD_SEQ = ?
   AND NR_VENDA = ?
   AND DT_DESIGNACAO IS NULL
   AND STATUS = 'P'
