-- A product picture; the other columns take their defaults. Parameters: key, product, full path.
INSERT INTO IMAGEM_PRODUTO (NREG, CD_PRODUTO, CD_IMAGEM) VALUES (?, ?, ?)
