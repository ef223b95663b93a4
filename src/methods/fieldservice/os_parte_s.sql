-- GetListaOrdemServico, head of the inner statement: the service lines of open new-style
-- quotations (kind 'S') whose service is enabled for the technician. Followed by one scope
-- filter, the optional status filter and os_partes_c_o.
-- Parameters: 1-3 the technician (signature, closed, appropriated to another technician);
-- 4 the technician (enabled services).
-- The subqueries may meet several appropriations of the technician on the line: they aggregate,
-- and the line reads as closed only when none of them is open.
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
