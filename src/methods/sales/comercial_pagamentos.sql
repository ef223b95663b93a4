-- GetListaPagamento, inner statement: the payment forms with their types that the operator's
-- mobile customers (and the ERP's consumer customer) are offered, then the general combinations
-- of form and type the ERP holds as valid (FORMAS_DE_PAGAMENTO_TIPO); only forms not expired and
-- types of no company or of the operator's default company. Sorted by form and type names, then
-- by every other column, so that pages never shift.
-- Parameters: 1 the operator code; 2 the operator's default company (NULL: none); 3 the same.
SELECT * FROM (
SELECT TO_CHAR(C.CD_CLIENTE) CD_CLIENTE,
       C.CD_FORMA_PAGTO,
       F.DESCRICAO DS_FORMA_PAGTO,
       C.AO_OPERACAO_FORMA_PAGTO,
       T.CD_TIPO_PAGTO,
       TP.DS_TIPO_PAGTO
  FROM CLIENTE_FORMA_PAGTO_RECUSADO C
 INNER JOIN FORMAS_DE_PAGAMENTO F ON F.CD_FORMA_PAGTO = C.CD_FORMA_PAGTO
 INNER JOIN CLIENTE CL ON CL.CD_CLIENTE = C.CD_CLIENTE
  LEFT JOIN TIPO_PAGTO_CLIENTE T ON ((C.CD_CLIENTE = T.CD_CLIENTE) AND (F.CD_FORMA_PAGTO = T.CD_FORMA_PAGTO))
  LEFT JOIN TIPO_DE_PAGAMENTO TP ON TP.CD_TIPO_PAGTO = T.CD_TIPO_PAGTO
 WHERE C.CD_CLIENTE IN (SELECT C.CD_CLIENTE
                          FROM CATEGORIA_COTACAO_ORCAMENTO CC
                         INNER JOIN CLIENTE_CATEGORIA_OPERADOR CO ON CC.CD_CATEGORIA = CO.CD_CATEGORIA
                         INNER JOIN OPERADOR O ON CO.CD_OPERADOR = O.CD_OPERADOR
                         INNER JOIN CLIENTE C ON CO.CD_CLIENTE = C.CD_CLIENTE
                         WHERE O.CD_OPERADOR = ?
                           AND CO.AO_MOBILE = 'S'
                         UNION
                        SELECT TO_NUMBER(NVL(F_VERIFICA_PARAMETRO('COD_CLIENTE_CONSUMIDOR'),'0')) FROM DUAL)
   AND (TP.ID IS NULL OR TP.ID = ?)
   AND TRUNC(NVL(F.DT_VENCIMENTO,{SYSDATE}+1)) >= TRUNC({SYSDATE})
 UNION
SELECT NULL,
       FP.CD_FORMA_PAGTO,
       FP.DESCRICAO,
       NULL,
       TP.CD_TIPO_PAGTO,
       TP.DS_TIPO_PAGTO
  FROM FORMAS_DE_PAGAMENTO_TIPO F
 INNER JOIN FORMAS_DE_PAGAMENTO FP ON FP.CD_FORMA_PAGTO = F.CD_FORMA_PAGTO
 INNER JOIN TIPO_DE_PAGAMENTO TP ON TP.CD_TIPO_PAGTO = F.CD_TIPO_PAGTO
 WHERE (TP.ID IS NULL OR TP.ID = ?)
   AND TRUNC(NVL(FP.DT_VENCIMENTO,{SYSDATE}+1)) >= TRUNC({SYSDATE})
 ORDER BY 3, 6, 1, 2, 4, 5 ) X
