-- Checa_Parametro, the old parameter table: one row, one column per parameter.
SELECT * FROM PARAMETROS
