-- GetListaOperador, inner statement: the active mobile operators with the readable password
-- (CRIPT with the database's key), their own price table or the default one, and their principal
-- stock of a default company (0 when they have none). No order is imposed.
-- Parameter: 1 the key text CRIPT deciphers the stored passwords with.
SELECT Y.*,
       NVL((SELECT E.CD_ESTOQUE
              FROM OPERADOR_ESTOQUE OE INNER JOIN ESTOQUE E ON OE.CD_ESTOQUE = E.CD_ESTOQUE
                                       INNER JOIN OPERADOR_EMPRESA OEMP ON E.ID = OEMP.ID
                                                                       AND OEMP.CD_OPERADOR = OE.CD_OPERADOR
             WHERE OE.CD_OPERADOR = Y.CD_OPERADOR
               AND OE.AO_PRINCIPAL = 'S'
               AND OEMP.PADRAO = 'S'{AND_FIRST_ROW}), 0) CD_ESTOQUE
  FROM (SELECT O.CD_OPERADOR,
               O.NO_OPERADOR,
               CRIPT(O.SENHA, ?) SENHA,
               O.SUPERVISAO,
               O.NIVEL_APROVACAO,
               O.CD_CATEGORIA,
               O.AO_LIBERA_REL_COMISSAO,
               NVL(O.TAB_PRECO_UTIL, TO_NUMBER(F_VERIFICA_PARAMETRO('TAB_PRECO_UTIL'))) TAB_PRECO_UTIL,
               O.AO_MOBILE_ORDEM_SEQUENCIAL
          FROM OPERADOR O
         WHERE O.AO_MOBILE = 'S'
           AND O.AO_ATIVO = 'S') Y
