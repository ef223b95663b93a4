-- Demo data of the sales catalogue and the commercial terms: every catalogue download answers
-- with rows for the demo operators (Ana 1, Bruno 2, Carla 3). Key ranges are the catalogue's own
-- and rows that another area may also insert are skipped when present.

-- Each operator's own stock.
UPDATE OPERADOR SET CD_ESTOQUE = 10 WHERE CD_OPERADOR = 1 AND CD_ESTOQUE IS NULL;
UPDATE OPERADOR SET CD_ESTOQUE = 11 WHERE CD_OPERADOR = 2 AND CD_ESTOQUE IS NULL;
UPDATE OPERADOR SET CD_ESTOQUE = 20 WHERE CD_OPERADOR = 3 AND CD_ESTOQUE IS NULL;
UPDATE OPERADOR SET CD_ESTOQUE = 11 WHERE CD_OPERADOR = 4 AND CD_ESTOQUE IS NULL;

-- Sale details of the products: minimum quantities, margins, dynamic fields.
UPDATE PRODUTO SET QTD_MINIMA = 6, AO_MULTIPLO_VENDA_MINIMA = 'S', PC_MARGEM = 80, DINAMICO1 = 'Retornável: não',
                   DINAMICO2 = 'Sabor cola' WHERE CD_PRODUTO = '1001';
UPDATE PRODUTO SET QTD_MINIMA = 12, AO_MULTIPLO_VENDA_MINIMA = 'S', PC_MARGEM = 200 WHERE CD_PRODUTO = '1002';
UPDATE PRODUTO SET PC_MARGEM = 90 WHERE CD_PRODUTO = '1003';
UPDATE PRODUTO SET PC_MARGEM = 50, DINAMICO1 = 'Safra 2024' WHERE CD_PRODUTO = '2001';
UPDATE PRODUTO SET PC_MARGEM = 45 WHERE CD_PRODUTO IN ('2002', '2003');
UPDATE PRODUTO SET PC_MARGEM = 90, OBRIGA_OBSERVACAO_VENDA_MOBILE = 'S' WHERE CD_PRODUTO IN ('3001', '3002');
UPDATE PRODUTO SET PC_MARGEM = 55, OBRIGA_OBSERVACAO_VENDA_MOBILE = 'S', DINAMICO8 = 'Garantia 12 meses'
 WHERE CD_PRODUTO = '4001';
UPDATE PRODUTO SET PC_MARGEM = 75, AO_ENVIA_MOBILE = 'N' WHERE CD_PRODUTO = '4002';

-- Groups: Ana sells everything, Bruno drinks and groceries, Carla cleaning and tools.
INSERT INTO GRUPO_MOBILE (CD_GRUPO, CD_OPERADOR) VALUES
  (1, 1), (2, 1), (3, 1), (4, 1), (1, 2), (2, 2), (3, 3), (4, 3)
ON CONFLICT DO NOTHING;

-- Price tables: a general one without supervision, a supervised one at level 2, one at level 5,
-- one for resale customers, an expired one and one that is not for invoiced sales.
INSERT INTO TABELA_VENDAS (CD_TABELA_VENDAS, DESCRICAO, VIGENCIA_INI, VIGENCIA_FIM, AO_NFISCAL, SUPERVISAO,
                           NIVEL_APROVACAO, CD_CATEGORIA, COR) VALUES
  (801, 'TABELA GERAL',            TRUNC(LOCALTIMESTAMP(0)) - interval '30 days', NULL, 'S', 'N', NULL, 1, 'clVerde'),
  (802, 'TABELA PROMOCIONAL',      TRUNC(LOCALTIMESTAMP(0)) - interval '10 days', TRUNC(LOCALTIMESTAMP(0)) + interval '20 days', 'S', 'S', 2, 1, 'clAzul'),
  (803, 'TABELA DIRETORIA',        TRUNC(LOCALTIMESTAMP(0)) - interval '10 days', NULL, 'S', 'S', 5, 1, 'clVermelho'),
  (804, 'TABELA REVENDA',          TRUNC(LOCALTIMESTAMP(0)) - interval '5 days',  NULL, 'S', NULL, NULL, 2, 'clAmarelo'),
  (805, 'TABELA VENCIDA',          TRUNC(LOCALTIMESTAMP(0)) - interval '90 days', TRUNC(LOCALTIMESTAMP(0)) - interval '1 day', 'S', 'N', NULL, 1, 'clCinza'),
  (806, 'TABELA SEM NOTA',         TRUNC(LOCALTIMESTAMP(0)) - interval '30 days', NULL, 'N', 'N', NULL, 1, 'clPreto')
ON CONFLICT DO NOTHING;
INSERT INTO ITENS_TABELA_VENDAS (NREG_ITENS, CD_TABELA_VENDAS, CD_TABELA_ITEM, CD_GRUPO, AO_VL_CUSTO, LUCRO_PRODUTO) VALUES
  (8011, 801, 11, 1, 'N', 35), (8012, 801, 12, 2, 'N', 25), (8013, 801, 13, 3, 'S', 40),
  (8021, 802, 21, 1, 'S', 15), (8022, 802, 22, NULL, 'N', 10),
  (8031, 803, 31, 4, 'S', 5),
  (8041, 804, 41, 2, 'N', 18),
  (8051, 805, 51, 1, 'N', 30),
  (8061, 806, 61, 1, 'N', 30)
ON CONFLICT DO NOTHING;
INSERT INTO PARAMETRO (CHAVE, VALOR, DS_PARAMETRO, MODULO) VALUES
  ('AO_UTILIZA_TABELA_PRECO', 'S', 'Utiliza tabelas de preço no dispositivo', 'VENDAS')
ON CONFLICT DO NOTHING;

-- Quantity-scaled prices: soft drink tiers at 1, 10 and 50 units (margin cuts), water at 12 and
-- 48 units (discounts on the sale price, company 2's cost for the second).
INSERT INTO PRODUTO_ESCALONADO (NREG, CD_PRODUTO, QUANTIDADE, TIPO_DESCONTO, VL_PERCENTUAL, ID) VALUES
  (8101, '1001', 1,  'M', 0,  NULL),
  (8102, '1001', 10, 'M', 10, NULL),
  (8103, '1001', 50, 'M', 25, NULL),
  (8104, '1002', 12, 'V', 5,  NULL),
  (8105, '1002', 48, 'V', 12, 2),
  (8106, '3001', 24, 'M', 20, NULL)
ON CONFLICT DO NOTHING;

-- Stock entries: an open one waiting for receipt, a closed and a cancelled one.
INSERT INTO ENTRADA_ESTOQUE (NR_ENTRADA, AOENCERRAMENTO, AO_CANCELADO) VALUES
  (8201, 'N', 'N'), (8202, 'S', 'N'), (8203, 'N', 'S')
ON CONFLICT DO NOTHING;
INSERT INTO ITENS_ENTRADA_ESTOQUE (NREG, NR_ENTRADA, CD_PRODUTO, QTD_ESPELHO) VALUES
  (8211, 8201, '1001', -1), (8212, 8201, '1002', -1), (8213, 8201, '2003', -1), (8214, 8201, '3001', 5),
  (8215, 8202, '4001', -1), (8216, 8203, '4002', -1)
ON CONFLICT DO NOTHING;

-- Pictures: files under the ERP's picture share (\\srv\imagens, mapped by the demo's path-map
-- to the folder scripts/demo.sh fills with generated pictures). The soft drink has an older and a
-- newer picture; the rice's is a PNG; the excluded and large ones are not for devices.
INSERT INTO IMAGEM_PRODUTO (NREG, CD_PRODUTO, CD_IMAGEM, AO_EXCLUIDA, TAMANHO_IMG, AO_MOBILE) VALUES
  (8301, '1001', '\\srv\imagens\produtos\1001_antiga.jpg', 'N', 'N', 'S'),
  (8302, '1001', '\\srv\imagens\produtos\1001.jpg',        'N', 'N', 'S'),
  (8303, '1002', '\\srv\imagens\produtos\1002.jpg',        'N', 'N', 'S'),
  (8304, '2001', '\\srv\imagens\produtos\2001.png',        'N', 'N', 'S'),
  (8305, '3001', '\\srv\imagens\produtos\3001.jpg',        'N', 'N', 'S'),
  (8306, '4001', '\\srv\imagens\produtos\4001.jpg',        'N', 'N', 'S'),
  (8307, '2002', '\\srv\imagens\produtos\2002.jpg',        'S', 'N', 'S'),
  (8308, '2003', '\\srv\imagens\produtos\2003_grande.jpg', 'N', 'S', 'S')
ON CONFLICT DO NOTHING;

-- Services (contract items of kind S).
INSERT INTO SERVICO (CD_SERVICO, DS_SERVICO, ATIVO) VALUES
  (8401, 'INSTALAÇÃO DE EQUIPAMENTO', 'S'), (8402, 'MANUTENÇÃO PREVENTIVA', 'N')
ON CONFLICT DO NOTHING;

-- Contracts: customer 101's own contract (valid, open-ended) with items of every kind, customer
-- 102's that starts tomorrow, and a standard contract assigned to customers 103 and 110.
INSERT INTO CONTRATO_CLIENTE (NREG, CD_CLIENTE, DATA_INI, DATA_FIM, AO_PERMITE_ALTERACAO_PED) VALUES
  (8501, 101, TRUNC(LOCALTIMESTAMP(0)) - interval '60 days', NULL, 'S'),
  (8502, 102, TRUNC(LOCALTIMESTAMP(0)) + interval '1 day', NULL, 'N')
ON CONFLICT DO NOTHING;
INSERT INTO ITENS_CONTRATO_CLIENTE (NREG, CD_CONTRATO, TIPO_ITEM, CD_ITEM, FORMA_VL, VALOR) VALUES
  (8511, 8501, 'P', 1001, 'V', 7.49),
  (8512, 8501, 'P', 9001, 'V', 0.90),
  (8513, 8501, 'S', 8401, 'V', 150),
  (8514, 8501, 'L', 1, 'P', 5),
  (8515, 8501, 'G', 3, 'P', NULL),
  (8516, 8502, 'P', 2001, 'V', 25)
ON CONFLICT DO NOTHING;
INSERT INTO CONTRATO_PADRAO (NREG, DESCRICAO, DATA_INI, DATA_FIM, AO_PERMITE_ALTERACAO_PED) VALUES
  (8601, 'CONTRATO PADRÃO REVENDA', TRUNC(LOCALTIMESTAMP(0)) - interval '10 days', TRUNC(LOCALTIMESTAMP(0)) + interval '365 days', 'N')
ON CONFLICT DO NOTHING;
INSERT INTO ITENS_CONTRATO_PADRAO (NREG, CD_CONTRATO, TIPO_ITEM, CD_ITEM, FORMA_VL, VALOR) VALUES
  (8611, 8601, 'P', 2002, 'V', 8.99),
  (8612, 8601, 'G', 1, 'P', 3)
ON CONFLICT DO NOTHING;
UPDATE CLIENTE SET NREG_CONTRATO_PADRAO = 8601 WHERE CD_CLIENTE IN (103, 110) AND NREG_CONTRATO_PADRAO IS NULL;

-- Payment forms and types; types 8702 and 8703 belong to one company each.
INSERT INTO FORMAS_DE_PAGAMENTO (CD_FORMA_PAGTO, DESCRICAO, DT_VENCIMENTO) VALUES
  (8701, 'À VISTA', NULL),
  (8702, '30/60 DIAS', NULL),
  (8703, 'PROMOÇÃO DE JANEIRO', TRUNC(LOCALTIMESTAMP(0)) - interval '1 day'),
  (8704, 'BOLETO 28 DIAS', TRUNC(LOCALTIMESTAMP(0)) + interval '90 days')
ON CONFLICT DO NOTHING;
INSERT INTO TIPO_DE_PAGAMENTO (CD_TIPO_PAGTO, DS_TIPO_PAGTO, ID) VALUES
  (8701, 'DINHEIRO', NULL), (8702, 'BOLETO MATRIZ', 1), (8703, 'BOLETO FILIAL', 2), (8704, 'CARTÃO', NULL)
ON CONFLICT DO NOTHING;
INSERT INTO FORMAS_DE_PAGAMENTO_TIPO (CD_FORMA_PAGTO, CD_TIPO_PAGTO) VALUES
  (8701, 8701), (8701, 8704), (8702, 8702), (8702, 8703), (8703, 8701), (8704, 8702)
ON CONFLICT DO NOTHING;
INSERT INTO CLIENTE_FORMA_PAGTO_RECUSADO (CD_CLIENTE, CD_FORMA_PAGTO, AO_OPERACAO_FORMA_PAGTO) VALUES
  (101, 8702, 'S'), (108, 8704, 'N'), (1, 8701, 'S')
ON CONFLICT DO NOTHING;
INSERT INTO TIPO_PAGTO_CLIENTE (CD_CLIENTE, CD_FORMA_PAGTO, CD_TIPO_PAGTO) VALUES
  (101, 8702, 8702), (101, 8702, 8703)
ON CONFLICT DO NOTHING;

-- Cancellation reasons.
INSERT INTO MOTIVO_CANCELAMENTO_VENDA (CD_MOTIVO, DS_MOTIVO) VALUES
  (8801, 'PREÇO ACIMA DO COMBINADO'), (8802, 'CLIENTE DESISTIU'), (8803, 'ENTREGA ATRASADA'), (8804, 'DUPLICIDADE')
ON CONFLICT DO NOTHING;
