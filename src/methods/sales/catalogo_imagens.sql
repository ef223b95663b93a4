-- GetListaImagem_Produto, inner statement: the newest picture meant for devices (not excluded,
-- normal size) of each mobile-enabled active product of the operator's groups and stock, in
-- product-code order; products without one are dropped by the frame's filter on IMAGEM, so LINHA
-- numbers only the products that have one.
-- Parameters: 1 the operator code.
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
 INNER JOIN GRUPO_MOBILE M ON P.CD_GRUPO = M.CD_GRUPO
 INNER JOIN OPERADOR O ON M.CD_OPERADOR = O.CD_OPERADOR
 INNER JOIN PRODUTO_ESTOQUE E ON E.CD_ESTOQUE = O.CD_ESTOQUE AND E.CD_PRODUTO = P.CD_PRODUTO
 INNER JOIN GRUPO G ON M.CD_GRUPO = G.CD_GRUPO
 WHERE M.CD_OPERADOR = ?
   AND P.AO_ENVIA_MOBILE = 'S'
   AND P.ATIVO = 'S'
 ORDER BY P.CD_PRODUTO
