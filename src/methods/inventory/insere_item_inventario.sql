-- RetornaQtdProdutoInventario: a scanned product the inventory does not hold yet becomes a new,
-- not authorised item that shows the product code as its display code.
-- Parameters: 1 the inventory; 2, 3 the product; 4 the unit; 5 the quantity; 6 the cost;
-- 7 the quantity.
INSERT INTO ITENS_INVENTARIO_ESTOQUE
  (NR_INVENTARIO,
   CD_PRODUTO,
   CD_PRODUTO_DISPLAY,
   UNIDADE_ESTOQUE,
   QTD_CONTADA,
   VL_CUSTO,
   AUTORIZADO,
   QTD_CONFERIDA,
   DT_MOBILE)
VALUES (?, ?, ?, ?, ?, ?, 'N', ?, {SYSDATE})
