-- GetListaStatusCancela, inner statement: the reasons an order can be cancelled, the same for
-- every operator, by description, then by code.
SELECT *
  FROM MOTIVO_CANCELAMENTO_VENDA
 ORDER BY DS_MOTIVO, CD_MOTIVO
