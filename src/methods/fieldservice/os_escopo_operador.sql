-- GetListaOrdemServico, scope of the 'S' part: only lines appropriated to the technician.
-- Parameter: the technician.
   AND EXISTS (SELECT AO.NREG
                 FROM APRO_SERV_ORC AO
                WHERE AO.NREG = SO.NREG
                  AND AO.CD_OPERADOR = ?
                  AND AO.TIPO = 'S')
