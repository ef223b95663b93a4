-- GetListaMesa: the active tables by description (code breaks ties).
SELECT *
  FROM LOCAL_REST L
 WHERE L.ATIVO = 'S'
 ORDER BY L.DESCRICAO, L.CD_LOCAL_REST
