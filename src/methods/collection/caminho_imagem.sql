-- The product image folder (column VALOR of the parameter).
SELECT VALOR FROM PARAMETRO WHERE CHAVE = 'CAMINHO_IMAGEM_PRODUTO'
