-- GetListaOrdemServico, the worked-time intervals of the page's appropriations, each
-- appropriation's by start, then key; HORA is the time worked so far.
-- Parameters: the appropriation keys ({KEYS}).
SELECT H.*,
       SUBSTR(F_FULLTIMETOSTR((NVL(H.HORA_FIM, {SYSDATE}) - H.HORA_INI) * 24), 1, 10) HORA
  FROM HORA_TRAB_SERV_ORC H
 WHERE H.CD_SERV_APRO_ORC IN ({KEYS})
 ORDER BY H.HORA_INI, H.NREG
