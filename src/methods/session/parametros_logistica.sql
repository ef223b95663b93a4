-- GetListaParametro("LOGISTICA"): the logistics parameters as key and value, one row per key in
-- the order listed, equal rows given once (missing keys give rows with both empty, which collapse
-- into one).
SELECT P.CHAVE, P.VALOR
  FROM (
        SELECT 1 ORDEM,
               (SELECT CHAVE FROM PARAMETRO WHERE CHAVE = 'UTILIZA_VOLUME_LOGISTICA') CHAVE,
               (SELECT VALOR FROM PARAMETRO WHERE CHAVE = 'UTILIZA_VOLUME_LOGISTICA') VALOR
          FROM DUAL
         UNION ALL
        SELECT 2 ORDEM,
               (SELECT CHAVE FROM PARAMETRO WHERE CHAVE = 'PERMITE_LOGISTICA_PARCIAL') CHAVE,
               (SELECT VALOR FROM PARAMETRO WHERE CHAVE = 'PERMITE_LOGISTICA_PARCIAL') VALOR
          FROM DUAL) P
 GROUP BY P.CHAVE, P.VALOR
 ORDER BY MIN(P.ORDEM)
