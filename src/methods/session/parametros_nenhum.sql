-- GetListaParametro for any other module: one row with empty key and value.
SELECT NULL CHAVE, NULL VALOR FROM DUAL
