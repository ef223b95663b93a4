-- Waste collection demo: collections still to check of both kinds, one fully checked and one
-- cancelled, with the classification tables, collectable products and customers' contracts.

-- The product image folder: collection photos go below it, in Coletas\.
INSERT INTO PARAMETRO (CHAVE, VALOR, DS_PARAMETRO, MODULO) VALUES
  ('CAMINHO_IMAGEM_PRODUTO', '\\srv\imagens\', 'Pasta das imagens de produtos', 'ESTOQUE')
ON CONFLICT (CHAVE) DO NOTHING;

INSERT INTO RESIDUO (CD_RESIDUO, DESCRICAO, CD_UNIDADE) VALUES
  (1, 'ÓLEO LUBRIFICANTE USADO', 'LT'), (2, 'LÂMPADAS FLUORESCENTES', 'UN'), (3, 'EMBALAGENS CONTAMINADAS', 'KG');

INSERT INTO PRODUTO (CD_PRODUTO, NO_PRODUTO, ATIVO, UNIDADE_ESTOQUE, AO_PRODUTO_COLETA) VALUES
  ('7001', 'SUCATA DE ALUMÍNIO', 'S', 'KG', 'S'),
  ('7002', 'PAPELÃO', 'S', 'KG', 'S'),
  ('7003', 'PLÁSTICO PET', 'S', 'KG', 'S'),
  ('7004', 'VIDRO (DESCONTINUADO)', 'N', 'KG', 'S');

INSERT INTO CLIENTE_PRODUTO_COLETA (CD_CLIENTE, CD_PRODUTO, AO_CONTRATO) VALUES
  (101, '7001', 'S'), (101, '7002', 'N'), (102, '7001', 'S'), (103, '7003', 'S'), (104, '7002', 'S');

INSERT INTO COLETA_NOTA_CLASSIFICACAO (CD_COLETA_NOTA_CLASSIFICACAO, DESCRICAO, ATIVO) VALUES
  (1, 'Nota conferida', 'S'), (2, 'Divergência de peso', 'S'), (3, 'Nota sem pesagem (inativa)', 'N');
INSERT INTO COLETA_TIPO_CLASSIFICACAO (CD_COLETA_TIPO_CLASSIFICACAO, DESCRICAO, ATIVO) VALUES
  (1, 'Limpo', 'S'), (2, 'Contaminado', 'S'), (3, 'Misturado (inativo)', 'N');

-- 5001 residues, none checked; 5002 residues partly checked and recyclables not checked; 5003
-- recyclables partly checked; 5004 everything checked; 5005 cancelled.
INSERT INTO COLETA (CD_COLETA, CD_CLIENTE, ID, DT_COLETA, CONFERE_PESO_NOTA, DT_CANCELAMENTO) VALUES
  (5001, 101, 1, LOCALTIMESTAMP(0) - interval '1 day', 'N', NULL),
  (5002, 102, 1, LOCALTIMESTAMP(0) - interval '1 day', 'N', NULL),
  (5003, 103, 2, LOCALTIMESTAMP(0) - interval '2 days', 'S', NULL),
  (5004, 104, 1, LOCALTIMESTAMP(0) - interval '3 days', 'S', NULL),
  (5005, 105, 1, LOCALTIMESTAMP(0) - interval '3 days', 'N', LOCALTIMESTAMP(0) - interval '2 days');

INSERT INTO ITEM_COLETA_RESIDUO (CD_ITEM_COLETA_RESIDUO, CD_COLETA, CD_RESIDUO, PESO, STATUS_MOBILE) VALUES
  (50011, 5001, 1, 20, NULL), (50012, 5001, 2, 3.5, NULL), (50013, 5001, 3, 12.25, NULL),
  (50021, 5002, 1, 8, 'C'), (50022, 5002, 3, 4, NULL),
  (50041, 5004, 2, 1, 'C'),
  (50051, 5005, 1, 5, NULL);

INSERT INTO ITEM_COLETA_RECICLADO (CD_ITEM_COLETA_RECICLADO, CD_COLETA, CD_PRODUTO, PESO, CD_UNIDADE, STATUS_MOBILE, AO_DESTRUICAO) VALUES
  (50023, 5002, '7001', 150.5, 'KG', NULL, 'N'), (50024, 5002, '7002', 80, 'KG', NULL, 'S'),
  (50031, 5003, '7003', 45, 'KG', 'C', 'N'), (50032, 5003, '7001', 12, NULL, NULL, 'N'), (50033, 5003, '7002', 30, 'KG', NULL, 'N'),
  (50042, 5004, '7001', 10, 'KG', 'C', 'N'),
  (50052, 5005, '7002', 9, 'KG', NULL, 'N');
