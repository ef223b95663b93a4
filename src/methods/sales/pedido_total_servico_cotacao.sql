-- Service totals of a quotation (its services not rejected). Value: the document code.
SELECT SUM(SC.VL_TOTAL - SC.VL_DESCONTO) SERVICOS,
       SUM(ROUND(NVL(SC.VL_ACRESCIMO, 0), 2)) VL_ACRESCIMO
  FROM SERVICOS_COTACAO SC
 WHERE SC.CD_COTACAO = ?
   AND SC.ITEM_REJEITADO = 'N'
