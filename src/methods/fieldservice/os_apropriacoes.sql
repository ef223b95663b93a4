-- GetListaOrdemServico, the technician's open appropriations of the page's lines (by NREG, of
-- any kind), each line's by planned start, then key.
-- Parameters: the NREGs ({KEYS}), then the technician.
SELECT A.CD_SERV_APRO_ORC,
       A.NREG,
       A.CD_OPERADOR,
       TO_CHAR(A.DT_INI_PREV, 'DD/MM/YYYY HH24:mi:ss') DT_INI_PREV,
       TO_CHAR(A.DT_FIM_PREV, 'DD/MM/YYYY HH24:mi:ss') DT_FIM_PREV,
       TO_CHAR(A.DT_INI_REAL, 'DD/MM/YYYY HH24:mi:ss') DT_INI_REAL,
       TO_CHAR(A.DT_FIM_REAL, 'DD/MM/YYYY HH24:mi:ss') DT_FIM_REAL,
       A.STATUS,
       A.OBSERVACAO_OPERADOR,
       A.AO_ENCERRADO
  FROM V_APRO_SERV_ORC A
 WHERE A.NREG IN ({KEYS})
   AND A.DT_FIM_REAL IS NULL
   AND A.AO_ENCERRADO = 'N'
   AND A.TIPO IN ('S', 'O', 'C')
   AND A.CD_OPERADOR = ?
 ORDER BY A.DT_INI_PREV, A.CD_SERV_APRO_ORC
