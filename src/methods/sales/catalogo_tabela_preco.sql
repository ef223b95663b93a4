-- GetListaTabela_Preco, inner statement: the price tables valid on the server's date (a table
-- without an end of validity stays valid), for invoiced sales, that the operator may use, of the
-- operator's customer category, when the ERP uses price tables at all; by table item, then by
-- the item's own key.
-- Parameters: 1 and 2 the server's date; 3 the operator's supervision flag as read ('N': only
-- tables without supervision; anything else, NULL included: tables up to the approval level);
-- 4 the same flag; 5 the operator's approval level as a number; 6 the operator's category.
SELECT S.CD_TABELA_ITEM COD_TABELA,
       S.AO_VL_CUSTO,
       S.LUCRO_PRODUTO,
       S.NREG_ITENS,
       S.CD_TABELA_VENDAS,
       S.CD_GRUPO,
       S.CD_CATEGORIA,
       S.SUPERVISAO,
       S.NIVEL_APROVACAO,
       S.COR
  FROM V_TABELA_PRECOS S
 WHERE S.VIGENCIA_INI <= ?
   AND (S.VIGENCIA_FIM IS NULL OR S.VIGENCIA_FIM >= ?)
   AND S.AO_NFISCAL LIKE 'S%'
   AND ((NVL(?, '-') = 'N' AND NVL(S.SUPERVISAO,'N') = 'N')
     OR (NVL(?, '-') <> 'N' AND NVL(S.NIVEL_APROVACAO, 0) <= ?))
   AND S.CD_CATEGORIA = ?
   AND NVL(F_VERIFICA_PARAMETRO('AO_UTILIZA_TABELA_PRECO'),'N') = 'S'
 ORDER BY S.CD_TABELA_ITEM, S.NREG_ITENS
