-- SincronizarLogistica: a delivery's line lowered to what was delivered.
-- Parameters: 1 the quantity; 2 the delivery; 3 the product; 4 the document line.
UPDATE ITENS_LOGISTICA SET QTD = ? WHERE CD_LOGISTICA = ? AND CD_ITEM = ? AND NREG_ITENS = ?
