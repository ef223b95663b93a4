-- GetListaCliente, nested: the addresses of the customers whose codes fill {KEYS}; the street
-- number follows the street after a comma when there is one.
SELECT E.NREG,
       E.CD_CLIENTE,
       CASE
         WHEN E.NR_ENDERECO IS NULL THEN E.DS_ENDERECO
         ELSE E.DS_ENDERECO||', '||E.NR_ENDERECO
       END DS_ENDERECO,
       E.BAIRRO,
       E.CEP,
       E.CIDADE,
       E.ESTADO,
       E.PONTO_REF,
       T.TP_ENDERECO,
       T.DS_ENDERECO DS_TIPO_ENDERECO
  FROM ENDERECO E
 INNER JOIN TIPO_DE_ENDERECO T ON E.TP_ENDERECO = T.TP_ENDERECO
 WHERE E.CD_CLIENTE IN ({KEYS})
