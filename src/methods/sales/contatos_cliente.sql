-- GetListaCliente, nested: the contacts of the customers whose codes fill {KEYS}.
SELECT NREG CD_CONTATO,
       CD_CLIENTE,
       NO_CONTATO,
       TELEFONE,
       RAMAL,
       EMAIL
  FROM CONTATO
 WHERE CD_CLIENTE IN ({KEYS})
