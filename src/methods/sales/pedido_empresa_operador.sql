-- The company (ID) of the stock an operator sells from; no row when the operator or the stock is
-- unknown.
SELECT E.ID
  FROM ESTOQUE E
 INNER JOIN OPERADOR O ON E.CD_ESTOQUE = O.CD_ESTOQUE
 WHERE O.CD_OPERADOR = ?
