-- RetornaQtdProdutoInventario: the inventory's stock and the stock's company.
-- Parameter: 1 the inventory.
SELECT I.CD_ESTOQUE,
       E.ID
  FROM INVENTARIO_ESTOQUE I INNER JOIN ESTOQUE E ON I.CD_ESTOQUE = E.CD_ESTOQUE
 WHERE I.NR_INVENTARIO = ?
