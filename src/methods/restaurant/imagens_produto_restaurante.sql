-- GetListaImagemProduto_Restaurante: the newest picture for devices of each dish in the operator's
-- principal stock (by product, the stock breaking ties); dishes without one are left out by the
-- frame's filter on IMAGEM.
-- Parameters: 1 the operator.
SELECT P.CD_PRODUTO,
       (SELECT IMG.CD_IMAGEM FOTO
          FROM IMAGEM_PRODUTO IMG
         WHERE IMG.AO_EXCLUIDA = 'N'
           AND IMG.TAMANHO_IMG = 'N'
           AND IMG.AO_MOBILE = 'S'
           AND IMG.CD_PRODUTO = P.CD_PRODUTO
           AND IMG.NREG = (SELECT MAX(II.NREG)
                             FROM IMAGEM_PRODUTO II
                            WHERE IMG.CD_PRODUTO = II.CD_PRODUTO
                              AND IMG.AO_EXCLUIDA = II.AO_EXCLUIDA
                              AND IMG.TAMANHO_IMG = II.TAMANHO_IMG
                              AND IMG.AO_MOBILE = II.AO_MOBILE)) IMAGEM
  FROM PRODUTO P
       INNER JOIN PRODUTO_ESTOQUE E ON P.CD_PRODUTO = E.CD_PRODUTO
       INNER JOIN OPERADOR_ESTOQUE O ON E.CD_ESTOQUE = O.CD_ESTOQUE
 WHERE O.CD_OPERADOR = ?
   AND P.ATIVO = 'S'
   AND P.AO_ENVIA_MOBILE = 'S'
   AND O.AO_PRINCIPAL = 'S'
 ORDER BY P.CD_PRODUTO, E.CD_ESTOQUE
