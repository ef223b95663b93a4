-- What the payment schedule of a document needs: its payment form and type, the form's days to
-- the first due date and that date (dd/mm/yyyy), carrier and freight. No row without a payment
-- form. Value: document code.
SELECT C.CD_FORMA_PAGTO,
       C.CD_TIPO_PAGTO,
       F.ENTRADA,
       C.CD_TRANSPORTADORA,
       C.VL_FRETE,
       TO_CHAR({SYSDATE} + F.ENTRADA, 'DD/MM/RRRR') DT_ENTRADA
  FROM COTACAO C
 INNER JOIN FORMAS_DE_PAGAMENTO F ON C.CD_FORMA_PAGTO = F.CD_FORMA_PAGTO
 WHERE C.CD_COTACAO = ?
