-- RetornaQtdProdutoInventario: holds the scanned product until the count is committed, so that
-- two scans of one product in one inventory run one after the other (the second finds the item
-- the first inserted).
-- Parameter: 1 the product.
SELECT CD_PRODUTO
  FROM PRODUTO
 WHERE CD_PRODUTO = ?
   FOR UPDATE
