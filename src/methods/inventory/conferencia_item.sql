-- SincronizarInventario, per counted item: the count replaces the stored one.
-- Parameters: 1, 2 the quantity; 3 the product; 4 the inventory.
UPDATE ITENS_INVENTARIO_ESTOQUE
   SET QTD_CONTADA = ?,
       QTD_CONFERIDA = ?,
       DT_MOBILE = {SYSDATE}
 WHERE CD_PRODUTO = ?
   AND NR_INVENTARIO = ?
