-- RetornaQtdProdutoInventario: adds a scanned quantity to an item's count (a count not yet
-- recorded counts as 0).
-- Parameters: 1, 2 the quantity; 3 the item (NREG).
UPDATE ITENS_INVENTARIO_ESTOQUE
   SET QTD_CONTADA = NVL(QTD_CONTADA, 0) + ?,
       QTD_CONFERIDA = NVL(QTD_CONFERIDA, 0) + ?,
       DT_MOBILE = {SYSDATE}
 WHERE NREG = ?
