-- GetListaComanda: the open tabs by number (code breaks ties).
SELECT *
  FROM COMANDA C
 WHERE C.DT_ENCERRAMENTO IS NULL
 ORDER BY C.NR_COMANDA, C.CD_COMANDA
