-- GetListaServico, inner statement: the services of the price indices enabled for the
-- technician, priced by the private-customer insurer, by index and service name (then codes).
-- Parameter: the technician.
SELECT I.CD_INDICE,
       I.DS_INDICE,
       SE.CD_SERVICO,
       SE.DS_SERVICO,
       S.VALOR
  FROM SEGURADORA_INDICE S
 INNER JOIN INDICE I ON S.CD_INDICE = I.CD_INDICE
 INNER JOIN SERVICO SE ON I.CD_INDICE = SE.CD_INDICE
 WHERE S.CD_SEGURADORA = (SELECT CD_SEGURADORA_PARTICULAR FROM PARAMETROS)
   AND S.CD_INDICE IN (SELECT IM.CD_INDICE FROM INDICE_MOBILE IM WHERE IM.CD_OPERADOR = ?)
 ORDER BY I.DS_INDICE, SE.DS_SERVICO, I.CD_INDICE, SE.CD_SERVICO
