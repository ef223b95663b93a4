-- Checa_Parametro, the parameter table: the row of one key.
-- Parameter: 1 the key.
SELECT * FROM PARAMETRO WHERE CHAVE = ?
