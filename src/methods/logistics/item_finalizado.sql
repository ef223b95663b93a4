-- SincronizarLogistica: the delivered quantity of a finished delivery's line.
-- Parameters: 1 the quantity; 2 the delivery; 3 the document line; 4 the check-out line.
UPDATE ITENS_LOGISTICA SET QTD = ? WHERE CD_LOGISTICA = ? AND NREG_ITENS = ? AND NREG_CONFERENCIA = ?
