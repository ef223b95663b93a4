-- GetListaModulo, inner statement: every pair of an active mobile operator and a mobile module,
-- with ACESSO 'S' when the operator may open the module, by operator name and module description.
SELECT M.CD_MODULO_MOBILE CD_MODULO,
       O.CD_OPERADOR,
       O.NO_OPERADOR,
       M.DESCRICAO,
       CASE
         WHEN EXISTS (SELECT 1
                        FROM OPERADOR_MODULO_MOBILE OM
                       WHERE OM.CD_MODULO_MOBILE = M.CD_MODULO_MOBILE
                         AND OM.CD_OPERADOR = O.CD_OPERADOR) THEN 'S'
         ELSE 'N'
       END ACESSO
  FROM OPERADOR O CROSS JOIN MODULO_MOBILE M
 WHERE O.AO_MOBILE = 'S'
   AND O.AO_ATIVO = 'S'
 ORDER BY O.NO_OPERADOR, M.DESCRICAO
