-- The folder name of the personal-data document kind. Parameter: the document kind's NREG.
SELECT NREG||' - '||DS_DOCUMENTO DOCUMENTO FROM DOCUMENTO_CADASTRO_CLIENTE WHERE NREG = ?
