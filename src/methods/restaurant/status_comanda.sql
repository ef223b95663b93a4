-- VerificaStatusComandaMesa: a tab by its code.
-- Parameters: 1 the tab's code.
SELECT *
  FROM COMANDA
 WHERE CD_COMANDA = ?
