-- Objects the database layer's own integration tests use; nothing of the service touches them.

CREATE SCHEMA PCK_SYNC_TESTE;

-- IN, OUT and IN/OUT positions of several types:
--   P_DOBRO = 2 * P_NUMERO; P_CONTADOR = P_CONTADOR + 1 (NULL counts as 0);
--   P_ECO = '<' || P_TEXTO || '>'; P_DIA_SEGUINTE = P_DATA + 1 day.
CREATE PROCEDURE PCK_SYNC_TESTE.P_PARAMETROS(
  P_TEXTO         IN     varchar2,
  P_NUMERO        IN     numeric,
  P_DATA          IN     timestamp(0),
  P_DOBRO         OUT    numeric,
  P_CONTADOR      IN OUT numeric,
  P_ECO           OUT    varchar2,
  P_DIA_SEGUINTE  OUT    timestamp(0))
LANGUAGE plpgsql AS $$
BEGIN
  P_DOBRO := 2 * P_NUMERO;
  P_CONTADOR := COALESCE(P_CONTADOR, 0) + 1;
  P_ECO := '<' || P_TEXTO || '>';
  P_DIA_SEGUINTE := P_DATA + interval '1 day';
END
$$;

-- A procedure without parameters that writes a row.
CREATE PROCEDURE PCK_SYNC_TESTE.P_SEM_PARAMETROS()
LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO TESTE_SYNC (RODADA, TEXTO) VALUES ('sem-parametros', 'chamada');
END
$$;

-- Rows written by the tests, keyed by a run id so that parallel runs do not meet.
CREATE TABLE TESTE_SYNC (
  RODADA   varchar2(60) NOT NULL,
  ID       numeric(10),
  TEXTO    varchar2(4000),
  TEXTO_LONGO text,
  INTEIRO  numeric(12),
  DECIMAL  numeric(15,4),
  REAL     double precision,
  DATA     timestamp(0),
  CRIADO   timestamp(0) DEFAULT LOCALTIMESTAMP(0)
);
CREATE INDEX TESTE_SYNC_RODADA ON TESTE_SYNC (RODADA);
CREATE SEQUENCE SEQ_TESTE_SYNC;
