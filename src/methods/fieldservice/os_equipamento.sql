-- GetListaOrdemServico, the equipment of the page's orders, each order by its customer and
-- document code (the keys: CHAVE_CLIENTE, CHAVE_COTACAO): the quotation's registered
-- serial-numbered items of the customer ('P') before its telephony equipment ('E', whatever the
-- customer), then by key; the caller takes each order's first row.
-- Parameters: the customers ({KEYS}), the document codes ({KEYS}), the customers ({KEYS}), the
-- document codes ({KEYS}), the same keys in the same order in each list.
SELECT * FROM (
SELECT N.CD_CLIENTE CHAVE_CLIENTE,
       I.CD_COTACAO CHAVE_COTACAO,
       0 SEQUENCIA,
       'Patrimônio' DESC_TIPO,
       'P' TIPO,
       N.CD_NUMERO_SERIE,
       MAR.DS_MARCA,
       M.DS_MODELO,
       I.DEFEITO,
       I.DETALHE,
       N.NREG,
       TO_CHAR(I.CD_ITENS_NUMERO_SERIE) CD_ITENS_NUMERO_SERIE
  FROM SERVICOS_INFORMADO_COTACAO_NEW N
 INNER JOIN ITENS_NUMERO_SERIE I ON N.NREG = I.CD_SERV_INFO_COT_NEW
  LEFT JOIN MODELOS M ON N.CD_MODELO = M.CD_MODELO
  LEFT JOIN MARCAS MAR ON N.CD_MARCA = MAR.CD_MARCA
 WHERE N.CD_CLIENTE IN ({KEYS})
   AND I.CD_COTACAO IN ({KEYS})
 UNION
SELECT CL.CD_CLIENTE CHAVE_CLIENTE,
       C.CD_COTACAO CHAVE_COTACAO,
       1 SEQUENCIA,
       'Equipamento' DESC_TIPO,
       'E' TIPO,
       NULL CD_NUMERO_SERIE,
       T.MARCA DS_MARCA,
       T.MODELO DS_MODELO,
       'Não informado' DEFEITO,
       NULL DETALHE,
       T.NREG,
       'Não informado' CD_ITENS_NUMERO_SERIE
  FROM COTACAO_NEW_TELEFONIA C
 INNER JOIN TELEFONIA T ON C.NREG_TELEFONIA = T.NREG
 CROSS JOIN CLIENTE CL
 WHERE CL.CD_CLIENTE IN ({KEYS})
   AND C.CD_COTACAO IN ({KEYS})
) EQ
 ORDER BY CHAVE_CLIENTE, CHAVE_COTACAO, SEQUENCIA, NREG, CD_ITENS_NUMERO_SERIE
