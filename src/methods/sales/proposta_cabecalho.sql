-- The proposal's header row: the quotation with its customer, delivery address, payment form and
-- type, and company. Binds the quotation code. The proposal's total comes from
-- imposto_pedido_cotacao. A quotation without an address (a device's upload records none), a
-- payment form or type, or a company still gives its row: only those fields come back empty (the
-- company's joined address and data lines too, not their separators alone).
SELECT C.CD_COTACAO, C.CD_FORMA_PAGTO, FP.DESCRICAO, C.CD_TIPO_PAGTO, TP.DS_TIPO_PAGTO,
       C.CD_CLIENTE, C.DT_COTACAO, C.NREG_ENDERECO_CLI,
       NVL(CL.NO_CLIENTE, '') || ' ' || NVL(CL.SOBRENOME, '') NOME_CLIENTE,
       CL.RG, CL.CPF, CL.EMAIL, CL.TELEFONE, CL.CELULAR,
       E.DS_ENDERECO, E.NR_ENDERECO, E.BAIRRO, E.CIDADE, E.ESTADO,
       C.VL_TOTAL_PECAS, C.VL_TOTAL_LIQUIDO, C.VL_FRETE, C.VL_TOTAL_DESCONTO, C.VL_TOTAL_PRODUTO_ACRESCIMO,
       EMP.NO_EMPRESA NOME_EMPRESA,
       CASE WHEN EMP.ID IS NOT NULL THEN
         NVL(EMP.ENDERECO_EMPRESA, '') || ' - ' || NVL(EMP.BAIRRO_EMPRESA, '') || ' - ' ||
         NVL(EMP.CIDADE_EMPRESA, '') || ' /' || NVL(EMP.ESTADO_EMPRESA, '') END ENDERECO_EMPRESA,
       CASE WHEN EMP.ID IS NOT NULL THEN
         NVL(EMP.TELEFONE_EMPRESA, '') || ' - CNPJ: ' || NVL(EMP.CGC_EMPRESA, '') END DADOS_EMPRESA,
       EMP.LOGOTIPO
  FROM COTACAO C
  JOIN CLIENTE CL ON CL.CD_CLIENTE = C.CD_CLIENTE
  LEFT JOIN ENDERECO E ON E.NREG = C.NREG_ENDERECO_CLI AND E.CD_CLIENTE = C.CD_CLIENTE
  LEFT JOIN FORMAS_DE_PAGAMENTO FP ON FP.CD_FORMA_PAGTO = C.CD_FORMA_PAGTO
  LEFT JOIN TIPO_DE_PAGAMENTO TP ON TP.CD_TIPO_PAGTO = C.CD_TIPO_PAGTO
  LEFT JOIN EMPRESA EMP ON EMP.ID = C.ID
 WHERE C.CD_COTACAO = ?
