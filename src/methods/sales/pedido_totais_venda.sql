-- New header totals of a counter sale (values: the four totals, the code).
UPDATE VENDAS_BALCAO
   SET VL_TOTAL_LIQUIDO = ?,
       VL_TOTAL_PECAS = ?,
       VL_TOTAL_DESCONTO = ?,
       VL_TOTAL_ACRESCIMO = ?
 WHERE NR_VENDA = ?
