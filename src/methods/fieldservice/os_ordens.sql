-- GetListaOrdemServico, inner statement: the service lines a technician may work on, in the
-- order of NREG (then kind, since the three kinds number their lines apart).
--   'S': lines of open, not cancelled new-style quotations whose service is enabled for him, in
--        one of three scopes: one quotation when a code is given; else, for a technician who sees
--        every order, lines appropriated to nobody or to him; else lines appropriated to him.
--        When appropriations follow the quotation's status, a status-controlled service needs an
--        approved quotation that has been in the approved status.
--   'C', 'O': lines of classic quotations and budgets appropriated to him and not closed for him.
-- The per-line subqueries ask about the requesting technician and the line's own kind; they may
-- meet several appropriations and aggregate: a line reads as closed only when none of his
-- appropriations on it is open.
-- Parameters: 1-4 the technician; 5-7 the quotation code ('' for none), 8 whether he sees every
-- order, 9 the technician, 10 the quotation code, 11 whether he sees every order, 12 the
-- technician; 13 TRABALHA_APROPRIACAO_STATUS, 14 PAR_APROVADO_COT; 15-18 the technician ('C');
-- 19-22 the technician ('O').
SELECT SO.NREG,
       SO.CD_COTACAO,
       SO.CD_SEQUENCIA,
       'S' TIPO,
       SO.CD_SERVICO,
       S.DS_SERVICO,
       O.CD_CLIENTE,
       NVL(NULLIF(TRIM(C.APELIDO), ''), C.NO_CLIENTE||' '||C.SOBRENOME) NOME_CLIENTE,
       S.CD_INDICE,
       I.DS_INDICE,
       SO.QTD_HORAS,
       SUBSTR(CASE WHEN F_VERIFICA_PARAMETRO('AO_UTILIZA_HR_FRAC') = 'S' THEN TO_CHAR(SO.QTD_HORAS)
                   ELSE F_FULLTIMETOSTR_TRIM(SO.QTD_HORAS) END, 1, 8) QTD_HORAS_TRATADA,
       NVL(SO.OBSERVACAO, O.OBSERVACAO) OBSERVACAO,
       O.PLACA,
       (SELECT MAX(AO.IMAGEM_ASSINATURA)
          FROM APRO_SERV_ORC AO
         WHERE AO.CD_OPERADOR = ?
           AND AO.NREG = SO.NREG
           AND AO.TIPO = 'S') IMAGEM_ASSINATURA,
       NVL((SELECT MIN(NVL(AO.AO_ENCERRADO, 'N'))
              FROM APRO_SERV_ORC AO
             WHERE AO.CD_OPERADOR = ?
               AND AO.NREG = SO.NREG
               AND AO.TIPO = 'S'), 'N') SERVICO_ENCERRADO,
       CASE WHEN (SELECT COUNT(*)
                    FROM APRO_SERV_ORC AO
                   WHERE AO.CD_OPERADOR <> ?
                     AND AO.NREG = SO.NREG
                     AND AO.TIPO = 'S') = 0 THEN 'N' ELSE 'S' END APROPRIADO_OUTRO_OPERADOR,
       NVL(TO_CHAR(SO.DT_PREVISAO, 'DD/MM/YYYY'),
           NVL(TO_CHAR(O.PREVISAO_ENTREGA), '')||' '||NVL(TO_CHAR(O.HORARIO_ENTREGA, 'HH24:MI:SS'), '')) DATA_PREVISAO,
       CO.NO_CONTATO,
       CO.TELEFONE,
       E.DS_ENDERECO||', '||E.NR_ENDERECO||' - '||E.BAIRRO||' - '||E.CIDADE||'/'||E.ESTADO||' - CEP: '||E.CEP ENDERECO
  FROM SERVICOS_COTACAO_NEW SO
 INNER JOIN COTACAO_NEW O ON SO.CD_COTACAO = O.CD_COTACAO
 INNER JOIN CLIENTE C ON O.CD_CLIENTE = C.CD_CLIENTE
 INNER JOIN SERVICO S ON SO.CD_SERVICO = S.CD_SERVICO
 INNER JOIN INDICE I ON S.CD_INDICE = I.CD_INDICE
 INNER JOIN SERVICO_OPERADOR SSO ON SO.CD_SERVICO = SSO.CD_SERVICO AND SSO.CD_OPERADOR = ?
  LEFT JOIN ENDERECO E ON NVL(O.NREG_ENDERECO_ENTREGA, O.NREG_ENDERECO_ICMS) = E.NREG
  LEFT JOIN CONTATO CO ON O.CD_CONTATO = CO.NREG
 WHERE O.AOENCERRAMENTO <> 'S'
   AND ((CAST(? AS VARCHAR2(4000)) IS NOT NULL AND O.CD_COTACAO = ?)
        OR (CAST(? AS VARCHAR2(4000)) IS NULL AND CAST(? AS VARCHAR2(4000)) = 'S'
            AND (NOT EXISTS (SELECT AO.NREG
                               FROM APRO_SERV_ORC AO
                              WHERE AO.NREG = SO.NREG
                                AND AO.TIPO = 'S')
                 OR EXISTS (SELECT AO.NREG
                              FROM APRO_SERV_ORC AO
                             WHERE AO.NREG = SO.NREG
                               AND AO.CD_OPERADOR = ?
                               AND AO.TIPO = 'S')))
        OR (CAST(? AS VARCHAR2(4000)) IS NULL AND NVL(CAST(? AS VARCHAR2(4000)), 'N') <> 'S'
            AND EXISTS (SELECT AO.NREG
                          FROM APRO_SERV_ORC AO
                         WHERE AO.NREG = SO.NREG
                           AND AO.CD_OPERADOR = ?
                           AND AO.TIPO = 'S')))
   AND (NVL(CAST(? AS VARCHAR2(4000)), 'N') <> 'S'
        OR (((S.AO_MUDA_STATUS_CONTROLE = 'S') AND (O.APROVADA_REPROVADA_POR IS NOT NULL)
             OR (S.AO_MUDA_STATUS_CONTROLE = 'N'))
            AND ((EXISTS (SELECT SN.CD_STATUS_COTACAO_NEW
                            FROM STATUS_COTACAO_NEW SN
                           WHERE SN.CD_STATUS = ?
                             AND SN.CD_COTACAO = O.CD_COTACAO))
                 OR (NVL(S.AO_MUDA_STATUS_CONTROLE, 'N') = 'N'))))
   AND O.AO_CANCELADO <> 'S'
 UNION
SELECT SO.NREG,
       SO.CD_COTACAO,
       SO.CD_SEQUENCIA,
       'C' TIPO,
       SO.CD_SERVICO,
       S.DS_SERVICO,
       O.CD_CLIENTE,
       NVL(NULLIF(TRIM(C.APELIDO), ''), C.NO_CLIENTE||' '||C.SOBRENOME) NOME_CLIENTE,
       S.CD_INDICE,
       I.DS_INDICE,
       SO.QTD_HORAS,
       SUBSTR(CASE WHEN F_VERIFICA_PARAMETRO('AO_UTILIZA_HR_FRAC') = 'S' THEN TO_CHAR(SO.QTD_HORAS)
                   ELSE F_FULLTIMETOSTR_TRIM(SO.QTD_HORAS) END, 1, 8) QTD_HORAS_TRATADA,
       NVL(SO.OBSERVACAO, O.OBSERVACAO) OBSERVACAO,
       O.PLACA,
       (SELECT MAX(AO.IMAGEM_ASSINATURA)
          FROM APRO_SERV_ORC AO
         WHERE AO.CD_OPERADOR = ?
           AND AO.NREG = SO.NREG
           AND AO.TIPO = 'C') IMAGEM_ASSINATURA,
       NVL((SELECT MIN(NVL(AO.AO_ENCERRADO, 'N'))
              FROM APRO_SERV_ORC AO
             WHERE AO.CD_OPERADOR = ?
               AND AO.NREG = SO.NREG
               AND AO.TIPO = 'C'), 'N') SERVICO_ENCERRADO,
       CASE WHEN (SELECT COUNT(*)
                    FROM APRO_SERV_ORC AO
                   WHERE AO.CD_OPERADOR <> ?
                     AND AO.NREG = SO.NREG
                     AND AO.TIPO = 'C') = 0 THEN 'N' ELSE 'S' END APROPRIADO_OUTRO_OPERADOR,
       TO_CHAR(SO.DT_PREVISAO, 'DD/MM/YYYY') DATA_PREVISAO,
       CO.NO_CONTATO,
       CO.TELEFONE,
       E.DS_ENDERECO||', '||E.NR_ENDERECO||' - '||E.BAIRRO||' - '||E.CIDADE||'/'||E.ESTADO||' - CEP: '||E.CEP ENDERECO
  FROM SERVICOS_COTACAO SO
 INNER JOIN COTACAO O ON SO.CD_COTACAO = O.CD_COTACAO
 INNER JOIN CLIENTE C ON O.CD_CLIENTE = C.CD_CLIENTE
 INNER JOIN SERVICO S ON SO.CD_SERVICO = S.CD_SERVICO
 INNER JOIN INDICE I ON S.CD_INDICE = I.CD_INDICE
  LEFT JOIN ENDERECO E ON NVL(O.NREG_ENDERECO_ENTREGA, O.NREG_ENDERECO_ICMS) = E.NREG
  LEFT JOIN CONTATO CO ON O.CD_CONTATO = CO.NREG
 INNER JOIN APRO_SERV_ORC AP ON AP.NREG = SO.NREG AND AP.TIPO = 'C'
 WHERE O.AOENCERRAMENTO <> 'S'
   AND AP.AO_ENCERRADO <> 'S'
   AND AP.CD_OPERADOR = ?
 UNION
SELECT SO.NREG,
       SO.CD_ORCAMENTO CD_COTACAO,
       SO.CD_SEQUENCIA,
       'O' TIPO,
       SO.CD_SERVICO,
       S.DS_SERVICO,
       O.CD_CLIENTE,
       NVL(NULLIF(TRIM(C.APELIDO), ''), C.NO_CLIENTE||' '||C.SOBRENOME) NOME_CLIENTE,
       S.CD_INDICE,
       I.DS_INDICE,
       SO.QTD_HORAS,
       SUBSTR(CASE WHEN F_VERIFICA_PARAMETRO('AO_UTILIZA_HR_FRAC') = 'S' THEN TO_CHAR(SO.QTD_HORAS)
                   ELSE F_FULLTIMETOSTR_TRIM(SO.QTD_HORAS) END, 1, 8) QTD_HORAS_TRATADA,
       NVL(SO.OBSERVACAO, O.OBSERVACAO) OBSERVACAO,
       O.PLACA,
       (SELECT MAX(AO.IMAGEM_ASSINATURA)
          FROM APRO_SERV_ORC AO
         WHERE AO.CD_OPERADOR = ?
           AND AO.NREG = SO.NREG
           AND AO.TIPO = 'O') IMAGEM_ASSINATURA,
       NVL((SELECT MIN(NVL(AO.AO_ENCERRADO, 'N'))
              FROM APRO_SERV_ORC AO
             WHERE AO.CD_OPERADOR = ?
               AND AO.NREG = SO.NREG
               AND AO.TIPO = 'O'), 'N') SERVICO_ENCERRADO,
       CASE WHEN (SELECT COUNT(*)
                    FROM APRO_SERV_ORC AO
                   WHERE AO.CD_OPERADOR <> ?
                     AND AO.NREG = SO.NREG
                     AND AO.TIPO = 'O') = 0 THEN 'N' ELSE 'S' END APROPRIADO_OUTRO_OPERADOR,
       TO_CHAR(SO.DT_PREVISAO, 'DD/MM/YYYY') DATA_PREVISAO,
       CO.NO_CONTATO,
       CO.TELEFONE,
       E.DS_ENDERECO||', '||E.NR_ENDERECO||' - '||E.BAIRRO||' - '||E.CIDADE||'/'||E.ESTADO||' - CEP: '||E.CEP ENDERECO
  FROM SERVICOS_ORCAMENTO SO
 INNER JOIN ORCAMENTO O ON SO.CD_ORCAMENTO = O.CD_ORCAMENTO
 INNER JOIN CLIENTE C ON O.CD_CLIENTE = C.CD_CLIENTE
 INNER JOIN SERVICO S ON SO.CD_SERVICO = S.CD_SERVICO
 INNER JOIN INDICE I ON S.CD_INDICE = I.CD_INDICE
  LEFT JOIN ENDERECO E ON NVL(O.NREG_ENDERECO_ENTREGA, O.NREG_ENDERECO_ICMS) = E.NREG
  LEFT JOIN CONTATO CO ON O.CD_CONTATO = CO.NREG
 INNER JOIN APRO_SERV_ORC AP ON AP.NREG = SO.NREG AND AP.TIPO = 'O'
 WHERE O.AOENCERRAMENTO <> 'S'
   AND AP.AO_ENCERRADO <> 'S'
   AND AP.CD_OPERADOR = ?
 ORDER BY 1, 4
