-- GetListaDadosBasico: the database's today in the session's date format, and today plus the
-- parameter's number of days (missing: 0) as day/month/four-digit year.
SELECT TO_CHAR(TO_DATE({SYSDATE},'DD/MM/RRRR')) DATA,
       TO_CHAR(TO_DATE(CAST({SYSDATE} AS DATE) + NVL(TO_NUMBER(F_VERIFICA_PARAMETRO('QUANTIDADE_DIA_SINCRONISMO')),0) ,'DD/MM/RRRR'),'DD/MM/RRRR') DATA_CONTROLE
  FROM DUAL
