-- A quotation confirmed on the device: the status of confirmed mobile quotations, the payment
-- form and type. Values: form, type, quotation code.
UPDATE COTACAO
   SET CD_STATUS = F_VERIFICA_PARAMETRO('CD_STATUS_COTACAO_MOBILE'),
       CD_FORMA_PAGTO = ?,
       CD_TIPO_PAGTO = ?
 WHERE CD_COTACAO = ?
