-- RetornaQtdProdutoInventario, search 2: a bar code of an active product held in the inventory's
-- stock; quantity 1.
-- Parameters: 1 the company for the cost (NULL: the product's own cost); 2 the stock for the
-- storage address; 3 the stock; 4 the scanned code.
SELECT CB.CODIGO_BARRA CODIGO,
       P.CD_PRODUTO,
       P.NO_PRODUTO,
       P.CD_PRODUTO_ORIGINAL,
       PCK_VENDA.F_CALCULA_CUSTO_PRODUTO(P.CD_PRODUTO,'S',NULL,?) VL_CUSTO,
       U.DS_UNIDADE,
       P.UNIDADE_ESTOQUE,
       1 QTD,
       PP.DS_PLANO_CONTAS,
       SUBSTR(PCK_VENDA.F_PRODUTO_ENDERECO_EMPRESA(P.CD_PRODUTO, ?), 1,25) ENDERECO,
       G.DS_GRUPO,
       PCK_MOBILE.F_RETORNA_FABRICANTE(P.CD_PRODUTO) NOME_FABRICANTE
  FROM PRODUTO P INNER JOIN UNIDADES U ON P.UNIDADE_ESTOQUE = U.CD_UNIDADE
                 INNER JOIN PLANO_CONTAS_PRODUTO PP ON P.CD_PLANO_CONTAS_PRODUTO = PP.CD_PLANO_CONTAS_PRODUTO
                 INNER JOIN GRUPO G ON P.CD_GRUPO = G.CD_GRUPO
                 INNER JOIN CODIGO_BARRA CB ON P.CD_PRODUTO = CB.CD_PRODUTO
                 INNER JOIN PRODUTO_ESTOQUE PE ON P.CD_PRODUTO = PE.CD_PRODUTO AND PE.CD_ESTOQUE = ?
 WHERE P.ATIVO = 'S'
   AND CB.CODIGO_BARRA = ?
