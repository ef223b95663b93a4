-- Payment form and type of an updated document. Values: form, type, document code.
UPDATE VENDAS_BALCAO
   SET CD_FORMA_PAGTO = ?,
       CD_TIPO_PAGTO = ?
 WHERE NR_VENDA = ?
