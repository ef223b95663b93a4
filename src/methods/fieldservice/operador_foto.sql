-- The operator's photo (the file name only). Parameters: file name, operator.
UPDATE OPERADOR SET FOTO = ? WHERE CD_OPERADOR = ?
