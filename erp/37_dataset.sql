-- What the generic dataset queries read beyond the other areas' tables: the collection schedule
-- the waste and recycling crews see.
CREATE SEQUENCE IF NOT EXISTS SEQ_AGENDAMENTO_COLETA;
CREATE TABLE IF NOT EXISTS AGENDAMENTO_COLETA (
  NREG numeric(10) PRIMARY KEY DEFAULT nextval('seq_agendamento_coleta')
);
ALTER TABLE AGENDAMENTO_COLETA ADD COLUMN IF NOT EXISTS TIPO varchar2(1);
ALTER TABLE AGENDAMENTO_COLETA ADD COLUMN IF NOT EXISTS CD_CLIENTE numeric(10);
ALTER TABLE AGENDAMENTO_COLETA ADD COLUMN IF NOT EXISTS DT_AGENDAMENTO timestamp(0);
ALTER TABLE AGENDAMENTO_COLETA ADD COLUMN IF NOT EXISTS CD_OPERADOR numeric(10);
ALTER TABLE AGENDAMENTO_COLETA ADD COLUMN IF NOT EXISTS OBSERVACAO varchar2(400);
ALTER TABLE AGENDAMENTO_COLETA ADD COLUMN IF NOT EXISTS AO_REALIZADO varchar2(1) DEFAULT 'N';
CREATE OR REPLACE TRIGGER empty_text_to_null BEFORE INSERT OR UPDATE ON AGENDAMENTO_COLETA
  FOR EACH ROW EXECUTE FUNCTION standin.empty_text_to_null();

-- Scheduled collections still to be made: TIPO 'S' waste, 'R' recyclables.
CREATE OR REPLACE VIEW V_AGENDAMENTO_MOBILE AS
SELECT A.NREG, A.TIPO, A.CD_CLIENTE, C.NO_CLIENTE, A.DT_AGENDAMENTO, A.CD_OPERADOR, A.OBSERVACAO
  FROM AGENDAMENTO_COLETA A
  JOIN CLIENTE C ON C.CD_CLIENTE = A.CD_CLIENTE
 WHERE NVL(A.AO_REALIZADO, 'N') = 'N';

-- Competence periods (months of the sales calendar): a date belongs to the period whose
-- DT_INICIAL..DT_FINAL holds it.
CREATE SEQUENCE IF NOT EXISTS SEQ_PERIODO_COMPETENCIA;
CREATE TABLE IF NOT EXISTS PERIODO_COMPETENCIA (
  CD_PERIODO numeric(10) PRIMARY KEY DEFAULT nextval('seq_periodo_competencia')
);
ALTER TABLE PERIODO_COMPETENCIA
  ADD COLUMN IF NOT EXISTS DS_PERIODO varchar2(60),
  ADD COLUMN IF NOT EXISTS DT_INICIAL timestamp(0),
  ADD COLUMN IF NOT EXISTS DT_FINAL timestamp(0);
CREATE OR REPLACE TRIGGER empty_text_to_null BEFORE INSERT OR UPDATE ON PERIODO_COMPETENCIA
  FOR EACH ROW EXECUTE FUNCTION standin.empty_text_to_null();

-- Sales targets of an operator per competence period: CD_CATEGORIA NULL the total target, else
-- the target of that sales category.
CREATE SEQUENCE IF NOT EXISTS SEQ_META_OPERADOR;
CREATE TABLE IF NOT EXISTS META_OPERADOR (
  NREG numeric(10) PRIMARY KEY DEFAULT nextval('seq_meta_operador')
);
ALTER TABLE META_OPERADOR
  ADD COLUMN IF NOT EXISTS CD_OPERADOR numeric(10),
  ADD COLUMN IF NOT EXISTS CD_PERIODO numeric(10),
  ADD COLUMN IF NOT EXISTS CD_CATEGORIA numeric(5),
  ADD COLUMN IF NOT EXISTS VL_META numeric(15,2);

-- Who realised a budget (the dashboards count budgets by it) and the sales category of budgets
-- and counter sales.
ALTER TABLE ORCAMENTO ADD COLUMN IF NOT EXISTS CD_OPERADOR_REALIZACAO numeric(10);
ALTER TABLE ORCAMENTO ADD COLUMN IF NOT EXISTS CD_CATEGORIA numeric(5);
ALTER TABLE VENDAS_BALCAO ADD COLUMN IF NOT EXISTS CD_CATEGORIA numeric(5);

-- The operator's total target in the competence period of a date (0 without one).
CREATE OR REPLACE FUNCTION PCK_UTILITARIOS.F_META_OPERADOR_TOTAL(p_operador numeric, p_data timestamp)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT COALESCE(SUM(M.VL_META), 0)
    FROM META_OPERADOR M
    JOIN PERIODO_COMPETENCIA P ON P.CD_PERIODO = M.CD_PERIODO
   WHERE M.CD_OPERADOR = p_operador AND M.CD_CATEGORIA IS NULL
     AND date_trunc('day', p_data) BETWEEN P.DT_INICIAL AND P.DT_FINAL
$$;

-- The operator's target of one sales category in the competence period of a date (0 without one).
CREATE OR REPLACE FUNCTION PCK_UTILITARIOS.F_META_OPERADOR_CATEGORIA(p_operador numeric, p_data timestamp, p_categoria numeric)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT COALESCE(SUM(M.VL_META), 0)
    FROM META_OPERADOR M
    JOIN PERIODO_COMPETENCIA P ON P.CD_PERIODO = M.CD_PERIODO
   WHERE M.CD_OPERADOR = p_operador AND M.CD_CATEGORIA = p_categoria
     AND date_trunc('day', p_data) BETWEEN P.DT_INICIAL AND P.DT_FINAL
$$;

-- A text without accents and cedillas, and without characters other than letters, digits and
-- blanks ("Março" -> "Marco").
CREATE OR REPLACE FUNCTION F_REMOVE_CARACTERES_ESPECIAIS2(p_texto varchar2)
RETURNS varchar2 LANGUAGE sql IMMUTABLE AS $$
  SELECT CAST(regexp_replace(translate(p_texto, 'ÁÀÂÃÄÉÈÊËÍÌÎÏÓÒÔÕÖÚÙÛÜÇÑáàâãäéèêëíìîïóòôõöúùûüçñ',
                                                'AAAAAEEEEIIIIOOOOOUUUUCNaaaaaeeeeiiiiooooouuuucn'),
                             '[^A-Za-z0-9 ]', '', 'g') AS varchar2)
$$;

-- Restaurant launches: open ('A') until the bill is closed in the ERP ('F'); an item can be
-- deleted there (AO_EXCLUIDO 'S').
ALTER TABLE LANCAMENTO_REST ADD COLUMN IF NOT EXISTS STATUS varchar2(1) DEFAULT 'A';
ALTER TABLE ITENS_LANCAMENTO_REST ADD COLUMN IF NOT EXISTS AO_EXCLUIDO varchar2(1) DEFAULT 'N';
