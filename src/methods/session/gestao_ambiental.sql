-- GetListaOperador, page mode: the environmental-management flag copied to every operator.
SELECT F_VERIFICA_PARAMETRO('AO_UTILIZA_GESTAO_AMBIENTAL') AO_AMBIENTAL FROM DUAL
