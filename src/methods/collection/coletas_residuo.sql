-- GetListaColeta for vTipoColeta "S": collections whose residue items are not all checked.
SELECT * FROM V_COLETA_MOBILE WHERE QTD_RESIDUO <> QTD_RESIDUO_CONFERIDO ORDER BY 1, CD_COLETA
