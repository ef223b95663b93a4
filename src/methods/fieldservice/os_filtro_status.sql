-- GetListaOrdemServico, status filter of the 'S' part (when appropriations follow the
-- quotation's status): a status-controlled service needs an approved quotation that has been in
-- the approved status. Parameter: the approved status.
   AND ((S.AO_MUDA_STATUS_CONTROLE = 'S') AND (O.APROVADA_REPROVADA_POR IS NOT NULL)
        OR (S.AO_MUDA_STATUS_CONTROLE = 'N'))
   AND ((EXISTS (SELECT SN.CD_STATUS_COTACAO_NEW
                   FROM STATUS_COTACAO_NEW SN
                  WHERE SN.CD_STATUS = ?
                    AND SN.CD_COTACAO = O.CD_COTACAO))
        OR (NVL(S.AO_MUDA_STATUS_CONTROLE, 'N') = 'N'))
