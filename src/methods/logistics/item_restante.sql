-- SincronizarLogistica: a line of the new delivery with what the old one did not deliver.
-- Parameters: 1 the new delivery; 2 the product; 3 the quantity; 4 the document line; 5 the
-- check-out line.
INSERT INTO ITENS_LOGISTICA (CD_LOGISTICA, CD_ITEM, QTD, NREG_ITENS, NREG_CONFERENCIA) VALUES (?, ?, ?, ?, ?)
