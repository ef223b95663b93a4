-- A small, coherent demo ERP: three companies' worth of nothing fancy, but every download the
-- service offers so far answers with real rows.

-- Parameters the service reads.
INSERT INTO PARAMETRO (CHAVE, VALOR, VALOR_LONGO, DS_PARAMETRO, MODULO) VALUES
  ('COD_CLIENTE_CONSUMIDOR',              '1',    NULL, 'Cliente consumidor final', 'VENDAS'),
  ('AO_UTILIZA_GESTAO_AMBIENTAL',         'N',    NULL, 'Utiliza gestão ambiental', 'GERAL'),
  ('TAB_PRECO_UTIL',                      '1',    NULL, 'Tabela de preço padrão', 'VENDAS'),
  ('QUANTIDADE_DIA_SINCRONISMO',          '7',    NULL, 'Dias de validade dos dados do dispositivo', 'MOBILE'),
  ('AO_OBRIGA_DINAMICO_VENDA',            'N',    NULL, 'Obriga campos dinâmicos na venda', 'VENDAS'),
  ('NOME_CAMPO_DINAMICO_1_VENDAS',        'Pedido do cliente', NULL, 'Título do campo dinâmico 1', 'VENDAS'),
  ('NOME_CAMPO_DINAMICO_2_VENDAS',        'Comprador', NULL, 'Título do campo dinâmico 2', 'VENDAS'),
  ('QTD_PAGINACAO_PRODUTO_MOBILE',        '200',  NULL, 'Produtos por página no dispositivo', 'MOBILE'),
  ('UTILIZA_VOLUME_LOGISTICA',            'S',    NULL, 'Controla volumes na logística', 'LOGISTICA'),
  ('PERMITE_LOGISTICA_PARCIAL',           'N',    NULL, 'Permite entrega parcial', 'LOGISTICA'),
  ('AO_TIPO_CONTROLE_RESTAURANTE',        'M',    NULL, 'Controle por mesa (M) ou comanda (C)', 'RESTAURANTE'),
  ('AO_OBRIGA_VINCULO_COMANDA_CLIENTE',   'N',    NULL, 'Obriga cliente na comanda', 'RESTAURANTE'),
  ('NO_COUVERT',                          'Couvert artístico', NULL, 'Nome do couvert', 'RESTAURANTE'),
  ('VL_COUVERT',                          '12.5', NULL, 'Valor do couvert', 'RESTAURANTE'),
  ('PERCENTUAL_TX_SERVICO',               '10',   NULL, 'Taxa de serviço (%)', 'RESTAURANTE'),
  ('AO_UTILIZA_CUSTO_INDIVIDUAL_EMPRESA', 'S',    NULL, 'Custo por empresa', 'ESTOQUE'),
  ('MENSAGEM_RODAPE_PROPOSTA',            NULL,
   'Proposta válida por 10 dias. Preços sujeitos a alteração sem aviso prévio.',
   'Rodapé da proposta (texto longo)', 'VENDAS');

INSERT INTO PARAMETROS (ID, NO_EMPRESA, CAMINHO_IMAGENS) VALUES (1, 'Distribuidora Castelo Verde', '\\srv\imagens\');

INSERT INTO EMPRESA (ID, NO_EMPRESA) VALUES (1, 'Distribuidora Castelo Verde - Matriz'), (2, 'Distribuidora Castelo Verde - Filial Norte');
INSERT INTO ESTOQUE (CD_ESTOQUE, DESCRICAO, ID) VALUES
  (10, 'Depósito central', 1), (11, 'Loja matriz', 1), (20, 'Depósito filial norte', 2), (30, 'Veículo de pronta entrega', 1);

-- Operators: four mobile ones (one inactive), one desk operator. Passwords are stored as the ERP
-- stores them, enciphered with the key the service hands to CRIPT.
INSERT INTO OPERADOR (CD_OPERADOR, NO_OPERADOR, SENHA, SUPERVISAO, NIVEL_APROVACAO, CD_CATEGORIA,
                      AO_LIBERA_REL_COMISSAO, TAB_PRECO_UTIL, AO_MOBILE_ORDEM_SEQUENCIAL, AO_MOBILE, AO_ATIVO) VALUES
  (1, 'ANA PEREIRA',      CRIPT_CIFRA('ana123',    'QLRWTA-BNOVK'), 'S', 3, 1, 'S', 2,    'N', 'S', 'S'),
  (2, 'BRUNO COSTA',      CRIPT_CIFRA('bruno2024', 'QLRWTA-BNOVK'), 'N', 1, 1, 'N', NULL, 'S', 'S', 'S'),
  (3, 'CARLA MENDES',     CRIPT_CIFRA('carla#77',  'QLRWTA-BNOVK'), 'N', 1, 2, 'N', NULL, 'N', 'S', 'S'),
  (4, 'DANIEL SOUZA',     CRIPT_CIFRA('daniel',    'QLRWTA-BNOVK'), 'N', 0, 2, 'N', NULL, 'N', 'S', 'N'),
  (5, 'ESCRITÓRIO',       CRIPT_CIFRA('admin',     'QLRWTA-BNOVK'), 'S', 9, NULL, 'S', NULL, 'N', 'N', 'S');

INSERT INTO OPERADOR_EMPRESA (CD_OPERADOR, ID, PADRAO) VALUES
  (1, 1, 'S'), (1, 2, 'N'), (2, 1, 'S'), (3, 2, 'S'), (4, 1, 'S'), (5, 1, 'S');
-- Carla's principal stock belongs to a company that is not her default: she has no principal
-- stock of a default company.
INSERT INTO OPERADOR_ESTOQUE (CD_OPERADOR, CD_ESTOQUE, AO_PRINCIPAL) VALUES
  (1, 10, 'S'), (1, 11, 'N'), (2, 30, 'S'), (2, 10, 'N'), (3, 10, 'S'), (3, 20, 'N'), (4, 11, 'S');

INSERT INTO MODULO_MOBILE (CD_MODULO_MOBILE, DESCRICAO) VALUES
  (1, 'Vendas'), (2, 'Inventário'), (3, 'Logística'), (4, 'Restaurante');
INSERT INTO OPERADOR_MODULO_MOBILE (CD_OPERADOR, CD_MODULO_MOBILE) VALUES
  (1, 1), (1, 2), (1, 3), (1, 4), (2, 1), (2, 3), (3, 2), (4, 1);

-- Customers.
INSERT INTO TIPO_DE_CLIENTE (TP_CLIENTE, DS_TIPO_CLIENTE, LIMITE_DESCONTO_PECAS) VALUES
  (1, 'Consumidor', 0), (2, 'Revenda', 12.5), (3, 'Atacado', NULL);
INSERT INTO CATEGORIA_COTACAO_ORCAMENTO (CD_CATEGORIA, DS_CATEGORIA) VALUES
  (1, 'VAREJO'), (2, 'REVENDA'), (3, 'ATACADO');
INSERT INTO TIPO_DE_ENDERECO (TP_ENDERECO, DS_ENDERECO) VALUES
  (1, 'Comercial'), (2, 'Entrega'), (3, 'Cobrança');

INSERT INTO CLIENTE (CD_CLIENTE, NO_CLIENTE, SOBRENOME, APELIDO, CPF, TELEFONE, CELULAR, EMAIL, TAB_PRECO_UTIL, TP_CLIENTE)
VALUES (1, 'CONSUMIDOR', 'FINAL', 'CONSUMIDOR FINAL', NULL, NULL, NULL, NULL, 1, 1);

INSERT INTO CLIENTE (CD_CLIENTE, NO_CLIENTE, SOBRENOME, APELIDO, CPF, TELEFONE, CELULAR, EMAIL, TAB_PRECO_UTIL, TP_CLIENTE)
SELECT 100 + n,
       (ARRAY['MERCADO','PADARIA','FARMÁCIA','OFICINA','RESTAURANTE','AÇOUGUE','LOJA','BAR','HOTEL','POSTO'])[1 + (n - 1) % 10],
       CASE WHEN n % 7 = 0 THEN NULL
            ELSE (ARRAY['SÃO JOÃO','BOA VISTA','DO CENTRO','ESPERANÇA','PRIMAVERA','D''ÁGUA','NOVA ERA'])[1 + (n - 1) % 7] END,
       CASE WHEN n % 3 = 0 THEN NULL ELSE 'APELIDO ' || n END,
       lpad(CAST(10000000000 + n * 7919 AS text), 11, '0'),
       '(11) 3' || lpad(CAST(n * 37 AS text), 3, '0') || '-' || lpad(CAST(n * 91 AS text), 4, '0'),
       CASE WHEN n % 4 = 0 THEN NULL ELSE '(11) 9' || lpad(CAST(n * 4513 AS text), 4, '0') || '-' || lpad(CAST(n * 17 AS text), 4, '0') END,
       CASE WHEN n % 5 = 0 THEN NULL ELSE 'contato' || n || '@cliente' || n || '.com.br' END,
       CASE WHEN n % 2 = 0 THEN 2 ELSE 1 END,
       1 + n % 3
  FROM generate_series(1, 20) AS n;

-- Ana sees customers 101..114, Bruno 108..120, Carla 101..105 (through a non-mobile link too).
INSERT INTO CLIENTE_CATEGORIA_OPERADOR (CD_CATEGORIA, CD_OPERADOR, CD_CLIENTE, AO_MOBILE)
SELECT 1 + n % 3, 1, 100 + n, 'S' FROM generate_series(1, 14) AS n;
INSERT INTO CLIENTE_CATEGORIA_OPERADOR (CD_CATEGORIA, CD_OPERADOR, CD_CLIENTE, AO_MOBILE)
SELECT 2, 2, 100 + n, 'S' FROM generate_series(8, 20) AS n;
INSERT INTO CLIENTE_CATEGORIA_OPERADOR (CD_CATEGORIA, CD_OPERADOR, CD_CLIENTE, AO_MOBILE)
SELECT 3, 3, 100 + n, CASE WHEN n = 5 THEN 'N' ELSE 'S' END FROM generate_series(1, 5) AS n;

-- Addresses: most customers one or two, some with and some without a street number, and
-- customers 106 and 113 none.
INSERT INTO ENDERECO (CD_CLIENTE, TP_ENDERECO, DS_ENDERECO, NR_ENDERECO, BAIRRO, CIDADE, CEP, ESTADO, PONTO_REF)
SELECT 100 + n, 1,
       (ARRAY['RUA DAS FLORES','AVENIDA BRASIL','RUA XV DE NOVEMBRO','TRAVESSA DO COMÉRCIO','ESTRADA VELHA'])[1 + n % 5],
       CASE WHEN n % 4 = 0 THEN NULL ELSE CAST(n * 10 + 5 AS text) END,
       (ARRAY['CENTRO','JARDIM AMÉRICA','VILA NOVA','BELA VISTA'])[1 + n % 4],
       (ARRAY['SÃO PAULO','CAMPINAS','SANTOS'])[1 + n % 3],
       lpad(CAST(1000000 + n * 1234 AS text), 8, '0'),
       'SP',
       CASE WHEN n % 3 = 0 THEN 'PRÓXIMO AO MERCADO' ELSE NULL END
  FROM generate_series(1, 20) AS n
 WHERE n NOT IN (6, 13);
INSERT INTO ENDERECO (CD_CLIENTE, TP_ENDERECO, DS_ENDERECO, NR_ENDERECO, BAIRRO, CIDADE, CEP, ESTADO)
SELECT 100 + n, 2, 'RUA DO ARMAZÉM', CASE WHEN n = 4 THEN NULL ELSE 'S/N' END, 'DISTRITO INDUSTRIAL', 'CAMPINAS', '13000000', 'SP'
  FROM generate_series(1, 20) AS n
 WHERE n % 4 = 0 OR n = 1;

-- Contacts: customers 103, 106 and 119 none.
INSERT INTO CONTATO (CD_CLIENTE, NO_CONTATO, TELEFONE, RAMAL, EMAIL)
SELECT 100 + n,
       (ARRAY['JOÃO','MARIA','JOSÉ','FERNANDA','PAULO','LÚCIA'])[1 + n % 6] || ' (COMPRAS)',
       '(11) 4' || lpad(CAST(n * 123 AS text), 3, '0') || '-' || lpad(CAST(n * 77 AS text), 4, '0'),
       CASE WHEN n % 2 = 0 THEN CAST(200 + n AS text) ELSE NULL END,
       'compras@cliente' || n || '.com.br'
  FROM generate_series(1, 20) AS n
 WHERE n NOT IN (3, 6, 19);
INSERT INTO CONTATO (CD_CLIENTE, NO_CONTATO, TELEFONE, EMAIL)
SELECT 100 + n, 'FINANCEIRO', '(11) 5555-' || lpad(CAST(n AS text), 4, '0'), NULL
  FROM generate_series(1, 20) AS n
 WHERE n % 5 = 1;

-- Products.
INSERT INTO GRUPO (CD_GRUPO, DS_GRUPO) VALUES (1, 'BEBIDAS'), (2, 'MERCEARIA'), (3, 'LIMPEZA'), (4, 'FERRAMENTAS');
INSERT INTO UNIDADES (CD_UNIDADE, DS_UNIDADE) VALUES ('UN', 'UNIDADE'), ('CX', 'CAIXA'), ('KG', 'QUILOGRAMA'), ('LT', 'LITRO');
INSERT INTO PLANO_CONTAS_PRODUTO (CD_PLANO_CONTAS_PRODUTO, DS_PLANO_CONTAS) VALUES
  (1, 'REVENDA DE MERCADORIAS'), (2, 'MATERIAL DE USO E CONSUMO'), (3, 'ATIVO IMOBILIZADO');
INSERT INTO FABRICANTE (CD_FABRICANTE, NO_FABRICANTE) VALUES
  (1, 'BEBIDAS SERRA AZUL LTDA'), (2, 'ALIMENTOS BOM GRÃO S.A.'), (3, 'QUÍMICA LIMPA BEM'), (4, 'FERRAMENTAS FORTE');

INSERT INTO PRODUTO (CD_PRODUTO, NO_PRODUTO, CD_PRODUTO_ORIGINAL, CD_PRODUTO_ADICIONAL, CODIGO_BARRA, ATIVO,
                     UNIDADE_ESTOQUE, CD_GRUPO, CD_PLANO_CONTAS_PRODUTO, CD_FABRICANTE, VL_CUSTO, VL_VENDA) VALUES
  ('1001', 'REFRIGERANTE COLA 2L',        'RC-2000', 'A1001', '7891000100103', 'S', 'UN', 1, 1, 1, 4.35,  7.99),
  ('1002', 'ÁGUA MINERAL 500ML',          'AM-500',  NULL,    '7891000100202', 'S', 'UN', 1, 1, 1, 0.80,  2.50),
  ('1003', 'SUCO DE UVA 1L',              'SU-1000', NULL,    '7891000100301', 'S', 'UN', 1, 1, 1, 5.10,  9.90),
  ('2001', 'ARROZ TIPO 1 5KG',            'AR-5',    'B2001', '7892000200108', 'S', 'UN', 2, 1, 2, 18.20, 27.90),
  ('2002', 'FEIJÃO CARIOCA 1KG',          'FJ-1',    NULL,    '7892000200207', 'S', 'UN', 2, 1, 2, 6.40,  9.49),
  ('2003', 'CAFÉ TORRADO 500G',           'CF-500',  NULL,    NULL,            'S', 'UN', 2, 1, 2, 11.75, 18.90),
  ('3001', 'DETERGENTE NEUTRO 500ML',     'DT-500',  NULL,    '7893000300105', 'S', 'UN', 3, 1, 3, 1.55,  2.99),
  ('3002', 'DESINFETANTE LAVANDA 2L',     'DS-2000', NULL,    '7893000300204', 'S', 'UN', 3, 1, 3, 4.90,  8.50),
  ('4001', 'FURADEIRA DE IMPACTO 600W',   'FI-600',  'C4001', '7894000400102', 'S', 'UN', 4, 3, 4, 189.00, 299.00),
  ('4002', 'JOGO DE CHAVES 12 PEÇAS',     'JC-12',   NULL,    '7894000400201', 'S', 'UN', 4, 2, 4, 45.30, 79.90),
  ('9001', 'PRODUTO DESCONTINUADO',       'PD-1',    NULL,    '7899000900101', 'N', 'UN', 2, 1, 2, 1.00,  1.00);

INSERT INTO CODIGO_BARRA (CD_PRODUTO, CODIGO_BARRA) VALUES
  ('1001', '7891000100103'), ('1001', '7891000100110'),
  ('1002', '7891000100202'), ('1003', '7891000100301'),
  ('2001', '7892000200108'), ('2002', '7892000200207'),
  ('2003', '7892000200306'),
  ('3001', '7893000300105'), ('3002', '7893000300204'),
  ('4001', '7894000400102'), ('4002', '7894000400201');

INSERT INTO EMBALAGEM_PRODUTO (CD_PRODUTO, DESCRICAO, CODIGO_BARRA, QUANTIDADE) VALUES
  ('1001', 'FARDO COM 6',   '17891000100100', 6),
  ('1002', 'FARDO COM 12',  '17891000100207', 12),
  ('1002', 'CAIXA COM 24',  '27891000100204', 24),
  ('2001', 'FARDO COM 6',   '17892000200105', 6),
  ('2003', 'CAIXA COM 10',  '17892000200303', 10),
  ('3001', 'CAIXA COM 24',  '17893000300102', 24);

INSERT INTO NUMERO_DE_SERIE (CD_NUMERO_SERIE, CD_PRODUTO, CD_ESTOQUE) VALUES
  ('FI600-2024-0001', '4001', 10), ('FI600-2024-0002', '4001', 10), ('FI600-2024-0003', '4001', 20);

INSERT INTO PRODUTO_ESTOQUE (CD_PRODUTO, CD_ESTOQUE, QTD_ESTOQUE, ENDERECO, VL_CUSTO)
SELECT P.CD_PRODUTO, E.CD_ESTOQUE,
       CASE WHEN E.CD_ESTOQUE = 10 THEN 120 ELSE 15 END,
       CASE WHEN E.CD_ESTOQUE IN (10, 20)
            THEN 'CORREDOR ' || substr(P.CD_PRODUTO, 1, 1) || ' - PRATELEIRA ' || substr(P.CD_PRODUTO, 4, 1) || ' - NÍVEL SUPERIOR'
            ELSE NULL END,
       CASE WHEN E.ID = 2 THEN round(P.VL_CUSTO * 1.05, 4) ELSE P.VL_CUSTO END
  FROM PRODUTO P CROSS JOIN ESTOQUE E
 WHERE P.ATIVO = 'S' AND E.CD_ESTOQUE IN (10, 11, 20);

-- Inventories: an open one with items (some counted), an open one without items, a closed and a
-- cancelled one.
INSERT INTO INVENTARIO_ESTOQUE (NR_INVENTARIO, DT_INVENTARIO, CD_ESTOQUE, DT_ENCERRAMENTO, DT_CANCELAMENTO, STATUS, OBSERVACAO) VALUES
  (125, LOCALTIMESTAMP(0) - interval '2 days', 10, NULL, NULL, 'A', 'Inventário mensal do depósito central'),
  (126, LOCALTIMESTAMP(0) - interval '1 day',  20, NULL, NULL, 'A', 'Inventário da filial (ainda sem itens)'),
  (120, LOCALTIMESTAMP(0) - interval '40 days', 10, LOCALTIMESTAMP(0) - interval '35 days', NULL, 'F', 'Encerrado'),
  (121, LOCALTIMESTAMP(0) - interval '30 days', 11, NULL, LOCALTIMESTAMP(0) - interval '29 days', 'C', 'Cancelado');

INSERT INTO ITENS_INVENTARIO_ESTOQUE (NR_INVENTARIO, CD_PRODUTO, CD_PRODUTO_DISPLAY, UNIDADE_ESTOQUE, QTD_ESTOQUE,
                                      QTD_CONTADA, QTD_CONFERIDA, VL_CUSTO, AUTORIZADO) VALUES
  (125, '1001', '1001', 'UN', 120, 118, 118, 4.35, 'S'),
  (125, '1002', '1002', 'UN', 120, NULL, NULL, 0.80, 'S'),
  (125, '2001', '2001', 'UN', 120, NULL, NULL, 18.20, 'S'),
  (125, '2003', '2003', 'UN', 120, 40, 40, 11.75, 'S'),
  (125, '3001', '3001', 'UN', 120, NULL, NULL, 1.55, 'S'),
  (125, '4001', '4001', 'UN', 2, NULL, NULL, 189.00, 'S'),
  (120, '1003', '1003', 'UN', 15, 15, 15, 5.10, 'S'),
  (121, '3002', '3002', 'UN', 15, NULL, NULL, 4.90, 'S');
