-- GetListaColetaProduto: the products a crew may collect.
SELECT * FROM V_COLETA_PRODUTO ORDER BY 1, CD_PRODUTO
