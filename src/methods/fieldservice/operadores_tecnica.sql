-- GetListaOperadorTecnica, inner statement: every active mobile technician, by code.
SELECT X.*
  FROM (SELECT O.CD_OPERADOR,
               O.NO_OPERADOR
          FROM OPERADOR O
         WHERE O.AO_MOBILE = 'S'
           AND O.APRO_SERVICO = 'S'
           AND O.AO_ATIVO = 'S') X
 ORDER BY X.CD_OPERADOR
