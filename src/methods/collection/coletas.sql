-- GetListaColeta, inner statement for a vTipoColeta other than "S" and "R": every collection of
-- the view, by its first column; the collection code breaks ties.
SELECT * FROM V_COLETA_MOBILE ORDER BY 1, CD_COLETA
