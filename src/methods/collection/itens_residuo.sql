-- GetListaItemColetaResiduo: the residue items of the collections.
SELECT * FROM VITEM_COLETA_RESIDUO ORDER BY 1, CD_ITEM_COLETA_RESIDUO
