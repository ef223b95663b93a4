-- GetListaColetaProdutoCliente: the customers' contracted products; one product stands on a row
-- per customer, so customer and contract flag break the ties.
SELECT * FROM V_COLETA_PRODUTO_CLIENTE ORDER BY 1, CD_PRODUTO, CD_CLIENTE, AO_CONTRATO
