-- GetListaGrupo_Restaurante: the active groups marked for the restaurant, by name (code breaks
-- ties), with the path of their picture.
SELECT CD_GRUPO,
       DS_GRUPO,
       CAMINHO_IMAGEM
  FROM GRUPO C
 WHERE C.AO_MOBILE_RESTAURANTE = 'S'
   AND C.AO_ATIVO = 'S'
 ORDER BY C.DS_GRUPO, C.CD_GRUPO
