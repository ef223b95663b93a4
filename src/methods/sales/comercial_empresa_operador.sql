-- GetListaPagamento: the operator's default company.
-- Parameters: 1 the operator code.
SELECT ID FROM OPERADOR_EMPRESA WHERE CD_OPERADOR = ? AND PADRAO = 'S'
