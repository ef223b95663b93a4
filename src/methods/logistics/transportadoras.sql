-- GetListaTransportadora, inner statement: the active carriers that have a password for the
-- logistics application (devices check the sign-in themselves), by carrier code.
SELECT T.CD_TRANSPORTADORA,
       T.NO_TRANSPORTADORA,
       T.ABREVIADO_MOBILE,
       T.SENHA_MOBILE,
       T.AO_PERMITE_DESIGNAR
  FROM TRANSPORTADORA T
 WHERE T.ATIVO = 'S'
   AND T.SENHA_MOBILE IS NOT NULL
 ORDER BY T.CD_TRANSPORTADORA
