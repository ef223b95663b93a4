-- The uploads: a parameter's value (VALOR), read inside the upload's transaction.
-- Parameters: 1 the key.
SELECT VALOR FROM PARAMETRO WHERE CHAVE = ?
