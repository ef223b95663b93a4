-- Marks a counted product as blocked by its inventory.
-- Parameters: 1 the mark ("I-" and the inventory number); 2 the product.
UPDATE PRODUTO
   SET BLOQUEADO = ?
 WHERE CD_PRODUTO = ?
