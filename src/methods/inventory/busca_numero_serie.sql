-- RetornaQtdProdutoInventario, search 3: a serial number of an active product; quantity 1.
-- Parameters: 1 the company for the cost (NULL: the product's own cost); 2 the stock for the
-- storage address; 3 the scanned code.
SELECT N.CD_NUMERO_SERIE CODIGO,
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
  FROM NUMERO_DE_SERIE N INNER JOIN PRODUTO P ON N.CD_PRODUTO = P.CD_PRODUTO
                         INNER JOIN UNIDADES U ON P.UNIDADE_ESTOQUE = U.CD_UNIDADE
                         INNER JOIN PLANO_CONTAS_PRODUTO PP ON P.CD_PLANO_CONTAS_PRODUTO = PP.CD_PLANO_CONTAS_PRODUTO
                         INNER JOIN GRUPO G ON P.CD_GRUPO = G.CD_GRUPO
 WHERE P.ATIVO = 'S'
   AND N.CD_NUMERO_SERIE = ?
