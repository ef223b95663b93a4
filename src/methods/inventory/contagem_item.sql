-- AtualizaProdutoInventario: sets one item's count.
-- Parameters: 1, 2 the quantity; 3 the item (NREG).
UPDATE ITENS_INVENTARIO_ESTOQUE
   SET QTD_CONTADA = ?,
       QTD_CONFERIDA = ?,
       DT_MOBILE = {SYSDATE}
 WHERE NREG = ?
