-- New header totals of a budget (values: the six totals, the code).
UPDATE ORCAMENTO
   SET VL_TOTAL_LIQUIDO = ?,
       VL_TOTAL_PECAS = ?,
       VL_TOTAL_DESCONTO = ?,
       VL_TOTAL_PRODUTO_ACRESCIMO = ?,
       VL_TOTAL_SERVICO_ACRESCIMO = ?,
       VL_TOTAL_SERVICOS = ?
 WHERE CD_ORCAMENTO = ?
