-- The VALOR of one key of the parameter store. Parameter: the key.
SELECT VALOR FROM PARAMETRO WHERE CHAVE = ?
