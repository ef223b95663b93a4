-- GetListaClienteLogistica, inner statement: the customers of the deliveries designated to the
-- carrier (status 'D'), once each, by customer code.
-- Parameters: 1 the carrier.
SELECT DISTINCT C.CD_CLIENTE,
       C.NO_CLIENTE || ' ' || C.SOBRENOME NO_CLIENTE,
       C.APELIDO,
       C.TELEFONE,
       C.CELULAR,
       C.EMAIL
  FROM LOGISTICA L
 INNER JOIN CLIENTE C ON L.CD_CLIENTE = C.CD_CLIENTE
  LEFT JOIN TRANSPORTADORA T ON L.CD_TRANSPORTADORA = T.CD_TRANSPORTADORA
 WHERE T.CD_TRANSPORTADORA = ?
   AND L.STATUS = 'D'
 ORDER BY C.CD_CLIENTE
