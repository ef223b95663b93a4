-- GetListaColeta for vTipoColeta "R": collections whose recyclable items are not all checked.
SELECT * FROM V_COLETA_MOBILE WHERE QTD_RECICLADO <> QTD_RECICLADO_CONFERIDO ORDER BY 1, CD_COLETA
