-- GetListaOrdemServico, scope of the 'S' part: one quotation. Parameter: the quotation code.
   AND O.CD_COTACAO = ?
