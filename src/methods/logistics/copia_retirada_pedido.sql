-- SincronizarLogistica: a new pickup request for what a delivery did not deliver, a copy of the
-- delivery's own request registered now (the database makes its delivery).
-- Parameters: 1 the new request; 2..14 the copied request's CD_CLIENTE, CD_CLIENTE_AUTORIZADO,
-- CHAVE, SEQUENCIA, TIPO, NO_CLIENTE, CPF, RG, CD_DOCUMENTO, SOLICITACAO_COLETA, PESSOA,
-- CD_OPERADOR, CD_TRANSPORTADORA.
INSERT INTO RETIRADA_PEDIDO
  (NREG, CD_CLIENTE, CD_CLIENTE_AUTORIZADO, CHAVE, SEQUENCIA, TIPO, NO_CLIENTE, CPF, RG, DATA_CADASTRO,
   CD_DOCUMENTO, SOLICITACAO_COLETA, PESSOA, CD_OPERADOR, CD_TRANSPORTADORA)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, {SYSDATE}, ?, ?, ?, ?, ?)
