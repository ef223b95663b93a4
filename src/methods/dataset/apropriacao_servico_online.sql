-- APROPRIACAO_SERVICO_ONLINE: the service lines of one open, not cancelled new-style quotation whose
-- service is enabled for the operator and that he has not finished, numbered in LINHA (the
-- caller's extra text may add a WHERE clause on it). APROPRIADO_OUTRO_OPERADOR /
-- APROPRIADO_MESMO_OPERADOR: whether another operator / he holds an open appropriation of the line.
-- When appropriations follow the quotation's status (TRABALHA_APROPRIACAO_STATUS 'S'): a
-- status-controlled service needs an approved quotation, and the quotation must be in the approved
-- status (PAR_APROVADO_COT), or he already holds an open appropriation of the line, or (a service
-- that changes no status) nobody has appropriated it.
-- Values: the operator three times, the quotation code, the operator; the status switch, the
-- approved status, the operator.
SELECT *
  FROM (SELECT {ROWNUM} LINHA, X.*
          FROM (SELECT SO.NREG,
                       SO.CD_COTACAO,
                       SO.CD_SEQUENCIA,
                       SO.CD_SERVICO,
                       S.DS_SERVICO,
                       O.CD_CLIENTE,
                       NVL(NULLIF(TRIM(C.APELIDO), ''), C.NO_CLIENTE || ' ' || NVL(C.SOBRENOME, '')) NOME_CLIENTE,
                       NVL((SELECT MIN(NVL(AO.AO_ENCERRADO, 'N'))
                              FROM APRO_SERV_ORC AO
                             WHERE AO.CD_OPERADOR = ?
                               AND AO.NREG = SO.NREG
                               AND AO.TIPO = 'S'), 'N') SERVICO_ENCERRADO,
                       CASE WHEN EXISTS (SELECT AO.NREG
                                           FROM APRO_SERV_ORC AO
                                          WHERE AO.CD_OPERADOR <> ?
                                            AND AO.NREG = SO.NREG
                                            AND AO.TIPO = 'S'
                                            AND NVL(AO.AO_ENCERRADO, 'N') = 'N') THEN 'S' ELSE 'N' END APROPRIADO_OUTRO_OPERADOR,
                       CASE WHEN EXISTS (SELECT AO.NREG
                                           FROM APRO_SERV_ORC AO
                                          WHERE AO.CD_OPERADOR = ?
                                            AND AO.NREG = SO.NREG
                                            AND AO.TIPO = 'S'
                                            AND NVL(AO.AO_ENCERRADO, 'N') = 'N') THEN 'S' ELSE 'N' END APROPRIADO_MESMO_OPERADOR,
                       NVL(TO_CHAR(SO.DT_PREVISAO, 'DD/MM/YYYY'),
                           NVL(TO_CHAR(O.PREVISAO_ENTREGA, 'DD/MM/YYYY'), '') || ' ' || NVL(TO_CHAR(O.HORARIO_ENTREGA, 'HH24:MI:SS'), '')) DATA_PREVISAO
                  FROM SERVICOS_COTACAO_NEW SO
                 INNER JOIN COTACAO_NEW O ON SO.CD_COTACAO = O.CD_COTACAO
                 INNER JOIN CLIENTE C ON O.CD_CLIENTE = C.CD_CLIENTE
                 INNER JOIN SERVICO S ON SO.CD_SERVICO = S.CD_SERVICO
                 INNER JOIN INDICE I ON S.CD_INDICE = I.CD_INDICE
                 INNER JOIN SERVICO_OPERADOR SSO ON SO.CD_SERVICO = SSO.CD_SERVICO
                 WHERE O.CD_COTACAO = ?
                   AND SSO.CD_OPERADOR = ?
                   AND NVL(O.AOENCERRAMENTO, 'N') <> 'S'
                   AND NVL(O.AO_CANCELADO, 'N') = 'N'
                   AND (NVL(CAST(? AS VARCHAR2(4000)), 'N') <> 'S'
                        OR (((S.AO_MUDA_STATUS_CONTROLE = 'S' AND O.APROVADA_REPROVADA_POR IS NOT NULL)
                             OR NVL(S.AO_MUDA_STATUS_CONTROLE, 'N') = 'N')
                            AND (EXISTS (SELECT SN.CD_STATUS_COTACAO_NEW
                                           FROM STATUS_COTACAO_NEW SN
                                          WHERE SN.CD_STATUS = CAST(? AS VARCHAR2(4000))
                                            AND SN.CD_COTACAO = O.CD_COTACAO)
                                 OR EXISTS (SELECT AO.NREG
                                              FROM APRO_SERV_ORC AO
                                             WHERE AO.NREG = SO.NREG
                                               AND AO.TIPO = 'S'
                                               AND AO.CD_OPERADOR = ?
                                               AND NVL(AO.AO_ENCERRADO, 'N') = 'N')
                                 OR (NVL(S.AO_MUDA_STATUS_CONTROLE, 'N') = 'N'
                                     AND NOT EXISTS (SELECT AO.NREG
                                                       FROM APRO_SERV_ORC AO
                                                      WHERE AO.NREG = SO.NREG
                                                        AND AO.TIPO = 'S')))))
                 ORDER BY SO.NREG) X
         WHERE X.SERVICO_ENCERRADO = 'N') Z
