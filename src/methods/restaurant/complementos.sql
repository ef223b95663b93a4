-- GetListaProdutoComplemento: every dish complement, by dish and description (code breaks ties).
SELECT *
  FROM PRODUTO_COMPLEMENTO C
 ORDER BY C.CD_PRODUTO, C.DESCRICAO, C.CD_PRODUTO_COMPLEMENTO
