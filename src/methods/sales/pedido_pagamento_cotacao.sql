-- Payment form and type of an updated document. Values: form, type, document code.
UPDATE COTACAO
   SET CD_FORMA_PAGTO = ?,
       CD_TIPO_PAGTO = ?
 WHERE CD_COTACAO = ?
