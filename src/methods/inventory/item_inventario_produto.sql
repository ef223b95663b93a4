-- RetornaQtdProdutoInventario: the product's item in the inventory, if it has one.
-- Parameters: 1 the inventory; 2 the product.
SELECT *
  FROM ITENS_INVENTARIO_ESTOQUE
 WHERE NR_INVENTARIO = ?
   AND CD_PRODUTO = ?
