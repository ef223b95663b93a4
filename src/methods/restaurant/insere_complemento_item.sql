-- SincronizarLancamento: one complement of a dish.
-- Parameters: 1 the dish's code; 2 the complement.
INSERT INTO ITENS_LANCAMENTO_REST_COMP (
  CD_ITENS_LANCAMENTO_REST,
  CD_PRODUTO_COMPLEMENTO)
VALUES (?, ?)
