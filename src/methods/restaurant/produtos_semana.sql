-- GetListaProduto_Semana: the weekdays of the active products sent to devices, by product (the
-- weekday breaks ties).
SELECT PD.CD_PRODUTO,
       PD.DIA_SEMANA,
       P.NO_PRODUTO
  FROM PRODUTO_DIA_SEMANA PD
       INNER JOIN PRODUTO P ON PD.CD_PRODUTO = P.CD_PRODUTO
 WHERE P.ATIVO = 'S'
   AND P.AO_ENVIA_MOBILE = 'S'
 ORDER BY PD.CD_PRODUTO, PD.DIA_SEMANA
