-- GetListaEspelho_Entrada, inner statement: the first nine open stock entries (by number) none of
-- whose lines has been counted.
SELECT A.NR_ENTRADA, A.DT_ENTRADA, A.CD_FORNECEDOR, A.DS_FORNECEDOR, A.NR_DOCUMENTO
  FROM (SELECT E.NR_ENTRADA,
               E.DT_ENTRADA,
               E.CD_FORNECEDOR,
               F.DS_FORNECEDOR,
               E.NR_DOCUMENTO,
               ROW_NUMBER() OVER (ORDER BY E.NR_ENTRADA) ORDEM
          FROM ENTRADA_ESTOQUE E
         INNER JOIN FORNECEDOR F ON E.CD_FORNECEDOR = F.CD_FORNECEDOR
         WHERE E.AOENCERRAMENTO = 'N'
           AND E.AO_CANCELADO = 'N'
           AND (SELECT COUNT(*) FROM ITENS_ENTRADA_ESTOQUE I
                 WHERE I.NR_ENTRADA = E.NR_ENTRADA AND I.QTD_ESPELHO <> -1) = 0) A
 WHERE A.ORDEM < 10
 ORDER BY A.NR_ENTRADA
