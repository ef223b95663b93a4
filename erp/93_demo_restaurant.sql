-- Demo restaurant: dish groups, dishes in the principal stock of the restaurant's waiter (operator
-- 1, stock 10), complements, dishes of the week, tables and tabs (open, closed, linked, blocked).

INSERT INTO PARAMETRO (CHAVE, VALOR, VALOR_LONGO, DS_PARAMETRO, MODULO) VALUES
  ('AO_TIPO_CONTROLE_RESTAURANTE',      'M', NULL, 'Controle por mesa (M) ou comanda (C)', 'RESTAURANTE'),
  ('AO_OBRIGA_VINCULO_COMANDA_CLIENTE', 'N', NULL, 'Obriga cliente na comanda', 'RESTAURANTE'),
  ('CD_OPERADOR_MOBILE_AVISO',          '5', NULL, 'Operadores avisados pelo dispositivo', 'VENDAS')
ON CONFLICT (CHAVE) DO NOTHING;

INSERT INTO GRUPO (CD_GRUPO, DS_GRUPO) VALUES
  (51, 'PRATOS PRINCIPAIS'), (52, 'SOBREMESAS'), (53, 'PORÇÕES')
ON CONFLICT (CD_GRUPO) DO NOTHING;
UPDATE GRUPO SET AO_MOBILE_RESTAURANTE = 'S', AO_ATIVO = 'S',
       CAMINHO_IMAGEM = '\\srv\imagens\restaurante\grupo_' || CAST(CD_GRUPO AS text) || '.jpg'
 WHERE CD_GRUPO IN (51, 52);
-- Drinks are served in the restaurant too, without a picture; the portions are not offered yet.
UPDATE GRUPO SET AO_MOBILE_RESTAURANTE = 'S' WHERE CD_GRUPO = 1;
UPDATE GRUPO SET AO_MOBILE_RESTAURANTE = 'S', AO_ATIVO = 'N' WHERE CD_GRUPO = 53;

INSERT INTO PRODUTO (CD_PRODUTO, NO_PRODUTO, CD_PRODUTO_ORIGINAL, CODIGO_BARRA, ATIVO, UNIDADE_ESTOQUE, CD_GRUPO,
                     VL_CUSTO, VL_VENDA, AO_ENVIA_MOBILE, QTD_MINIMA, AO_MULTIPLO_VENDA_MINIMA) VALUES
  ('5001', 'FILÉ À PARMEGIANA',         'PR-01', NULL, 'S', 'UN', 51, 18.00, 54.90, 'S', 1,    'N'),
  ('5002', 'RISOTO DE COGUMELOS',       'PR-02', NULL, 'S', 'UN', 51, 15.50, 48.00, 'S', NULL, 'N'),
  ('5003', 'FEIJOADA COMPLETA',         'PR-03', NULL, 'S', 'UN', 51, 14.00, NULL,  'S', 1,    'N'),
  ('5004', 'PUDIM DE LEITE',            'SB-01', NULL, 'S', 'UN', 52, 3.20,  14.50, 'S', 1,    'N'),
  ('5005', 'PETIT GÂTEAU',              'SB-02', NULL, 'S', 'UN', 52, 6.10,  22.00, 'S', 1,    'N'),
  ('5006', 'PRATO DO CHEF (BALCÃO)',    'PR-99', NULL, 'S', 'UN', 51, 20.00, 60.00, 'N', 1,    'N'),
  ('5007', 'MOQUECA (FORA DO CARDÁPIO)', 'PR-98', NULL, 'N', 'UN', 51, 22.00, 65.00, 'S', 1,   'N')
ON CONFLICT (CD_PRODUTO) DO NOTHING;

-- The waiter's principal stock holds the dishes; the feijoada is sold out past zero.
INSERT INTO PRODUTO_ESTOQUE (CD_PRODUTO, CD_ESTOQUE, QTD_ESTOQUE) VALUES
  ('5001', 10, 40), ('5002', 10, 25), ('5003', 10, -2), ('5004', 10, 30), ('5005', 10, 12),
  ('5006', 10, 5), ('5007', 10, 5), ('5001', 11, 3)
ON CONFLICT (CD_PRODUTO, CD_ESTOQUE) DO NOTHING;

INSERT INTO IMAGEM_PRODUTO (NREG, CD_PRODUTO, CD_IMAGEM, AO_EXCLUIDA, TAMANHO_IMG, AO_MOBILE) VALUES
  (9301, '5001', '\\srv\imagens\restaurante\file_parmegiana_antigo.jpg', 'N', 'N', 'S'),
  (9302, '5001', '\\srv\imagens\restaurante\file_parmegiana.jpg',        'N', 'N', 'S'),
  (9303, '5004', '\\srv\imagens\restaurante\pudim.png',                  'N', 'N', 'S'),
  (9304, '5005', '\\srv\imagens\restaurante\petit_gateau_grande.jpg',    'N', 'S', 'S'),
  (9305, '5002', '\\srv\imagens\restaurante\risoto_excluido.jpg',        'S', 'N', 'S')
ON CONFLICT (NREG) DO NOTHING;

INSERT INTO PRODUTO_COMPLEMENTO (CD_PRODUTO_COMPLEMENTO, CD_PRODUTO, DESCRICAO, VALOR) VALUES
  (9301, '5001', 'ARROZ À GREGA', 6.00),
  (9302, '5001', 'BATATA FRITA', 8.50),
  (9303, '5001', 'SEM CEBOLA', 0),
  (9304, '5002', 'PARMESÃO EXTRA', 4.00),
  (9305, '5003', 'COUVE REFOGADA', 3.50),
  (9306, '5004', 'CALDA DE CARAMELO EXTRA', 2.00)
ON CONFLICT (CD_PRODUTO_COMPLEMENTO) DO NOTHING;

-- Feijoada on Wednesdays and Saturdays, risotto on Fridays, the chef's dish (not for devices) on
-- Sundays.
INSERT INTO PRODUTO_DIA_SEMANA (CD_PRODUTO, DIA_SEMANA) VALUES
  ('5003', 4), ('5003', 7), ('5002', 6), ('5006', 1)
ON CONFLICT DO NOTHING;

INSERT INTO LOCAL_REST (CD_LOCAL_REST, NR_LOCAL_REST, DESCRICAO, ATIVO, AO_BLOQUEADA) VALUES
  (1, 1, 'MESA 01 - SALÃO', 'S', 'N'),
  (2, 2, 'MESA 02 - SALÃO', 'S', 'N'),
  (3, 3, 'MESA 03 - VARANDA', 'S', 'S'),
  (4, 4, 'MESA 04 - VARANDA', 'S', 'N'),
  (5, 10, 'BALCÃO', 'S', 'N'),
  (6, 99, 'MESA DESATIVADA', 'N', 'N');

INSERT INTO CONTROLE_CLIENTE_REST (CD_CONTROLE_CLIENTE_REST, CD_CLIENTE, NO_CLIENTE, DINAMICO1, DINAMICO2) VALUES
  (1, 101, 'CLIENTE DA COMANDA 101', 'Aniversário', NULL);
SELECT setval('seq_controle_cliente_rest', 1);

INSERT INTO COMANDA (CD_COMANDA, NR_COMANDA, DT_ABERTURA, DT_ENCERRAMENTO, CD_CONTROLE_CLIENTE_REST, AO_BLOQUEADA) VALUES
  (1, 101, LOCALTIMESTAMP(0) - interval '2 hours', NULL, 1, 'N'),
  (2, 102, LOCALTIMESTAMP(0) - interval '1 hour', NULL, NULL, 'N'),
  (3, 103, LOCALTIMESTAMP(0) - interval '3 hours', NULL, NULL, 'S'),
  (4, 104, LOCALTIMESTAMP(0) - interval '1 day', LOCALTIMESTAMP(0) - interval '20 hours', NULL, 'S'),
  (5, 105, NULL, NULL, NULL, 'N');
