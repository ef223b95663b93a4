-- The supplier of a subcontracted service, when it supplies that service. Parameters: the
-- service, the supplier.
SELECT F.CD_FORNECEDOR
  FROM SERVICO_TERCEIRO ST
  JOIN FORNECEDOR_SERV_TERCEIRO F ON ST.CD_SERVICO_TER = F.CD_SERVICO_TER
 WHERE ST.CD_SERVICO_TER = ?
   AND F.CD_FORNECEDOR = ?
   {AND_FIRST_ROW}
