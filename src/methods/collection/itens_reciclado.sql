-- GetListaItemColetaReciclado: the recyclable items of the collections.
SELECT * FROM VITEM_COLETA_RECICLADO ORDER BY 1, CD_ITEM_COLETA_RECICLADO
