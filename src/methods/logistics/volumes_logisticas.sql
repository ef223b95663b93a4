-- GetListaLogistica, nested: the packed volumes of the deliveries whose codes fill {KEYS}, by
-- volume number.
SELECT V.CD_VOLUME_LOGISTICA,
       V.CD_LOGISTICA,
       V.NR_VOLUME,
       V.CODIGO_BARRA
  FROM VOLUME_LOGISTICA V
 WHERE V.CD_LOGISTICA IN ({KEYS})
 ORDER BY V.CD_LOGISTICA, V.NR_VOLUME, V.CD_VOLUME_LOGISTICA
