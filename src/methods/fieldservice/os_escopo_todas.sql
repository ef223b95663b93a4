-- GetListaOrdemServico, scope of the 'S' part for a technician who sees every order: lines
-- appropriated to nobody, or to him. Parameter: the technician.
   AND (NOT EXISTS (SELECT AO.NREG
                      FROM APRO_SERV_ORC AO
                     WHERE AO.NREG = SO.NREG
                       AND AO.TIPO = 'S')
        OR EXISTS (SELECT AO.NREG
                     FROM APRO_SERV_ORC AO
                    WHERE AO.NREG = SO.NREG
                      AND AO.CD_OPERADOR = ?
                      AND AO.TIPO = 'S'))
