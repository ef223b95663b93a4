-- GetListaLogistica: the deliveries whose codes fill {KEYS} have been sent to the logistics
-- application; the time of the first sending stays.
UPDATE LOGISTICA
   SET AO_MOBILE = 'S',
       DT_SINCRONISMO_MOBILE = NVL(DT_SINCRONISMO_MOBILE, {SYSDATE})
 WHERE CD_LOGISTICA IN ({KEYS})
