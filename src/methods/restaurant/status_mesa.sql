-- VerificaStatusComandaMesa: a table by its code.
-- Parameters: 1 the table's code.
SELECT *
  FROM LOCAL_REST
 WHERE CD_LOCAL_REST = ?
