-- GetListaTabela_Preco: the operator's supervision flag, approval level and customer category.
-- Parameters: 1 the operator code.
SELECT SUPERVISAO, NIVEL_APROVACAO, CD_CATEGORIA FROM OPERADOR WHERE CD_OPERADOR = ?
