-- SincronizarLancamento: one dish of a launch.
-- Parameters: 1 the new code; 2 the launch; 3 product; 4 quantity; 5 table; 6 operator;
-- 7 note; 8 courtesy flag.
INSERT INTO ITENS_LANCAMENTO_REST (
  CD_ITENS_LANCAMENTO_REST,
  CD_LANCAMENTO_REST,
  CD_PRODUTO,
  QUANTIDADE,
  CD_LOCAL_REST,
  CD_OPERADOR,
  OBSERVACAO,
  AO_CORTESIA)
VALUES (?, ?, ?, ?, ?, ?, ?, ?)
