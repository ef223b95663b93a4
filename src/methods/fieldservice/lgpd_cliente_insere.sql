-- A customer's personal-data document. Parameters: key, customer, full path.
INSERT INTO DADOS_CADASTRAIS_CLIENTE (NREG, CD_CLIENTE, CAMINHO) VALUES (?, ?, ?)
