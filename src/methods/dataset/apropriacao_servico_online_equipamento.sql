-- RetornaSelect key APROPRIACAO_SERVICO_ONLINE_EQUIPAMENTO, the equipment of one service
-- quotation: the quotation's registered serial-numbered items of the customer ('P') before its
-- telephony equipment ('E'), then by key; the caller takes the first row.
-- Parameters: 1 the customer; 2 the document code; 3 the document code.
SELECT * FROM (
SELECT 0 SEQUENCIA,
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
 WHERE N.CD_CLIENTE = ?
   AND I.CD_COTACAO = ?
 UNION
SELECT 1 SEQUENCIA,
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
 WHERE C.CD_COTACAO = ?
) EQ
 ORDER BY SEQUENCIA, NREG, CD_ITENS_NUMERO_SERIE
