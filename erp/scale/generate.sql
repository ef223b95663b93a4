-- Benchmark data at scale for the stand-in ERP, loaded on top of erp/*.sql (schema and demo data).
-- Set-based (generate_series), one transaction, repeatable: rows of an earlier run are removed
-- first. Sizes are psql variables with these defaults:
--
--   customers=50000   each with two addresses and two contacts, spread over the bench operators
--   operators=16      mobile operators 1001 .. 1000+operators; customer n belongs to operator
--                     1001 + (n-1) % operators
--   products=20000    with group, unit, account plan, manufacturer, a bar code, a stock address
--                     and, for every fifth product, a package bar code
--   items=10000       items of the open inventory 900001 (stock 9000), one per product
--
-- Codes live in ranges of their own (customers from 1000001, operators from 1001, products
-- "B000001"..., stock 9000, company 90, inventory 900001), apart from the demo data.
-- No text is empty, so the trigger that turns '' into NULL is switched off while loading.

\set ON_ERROR_STOP on
\if :{?customers} \else \set customers 50000 \endif
\if :{?operators} \else \set operators 16 \endif
\if :{?products} \else \set products 20000 \endif
\if :{?items} \else \set items 10000 \endif

BEGIN;

-- ---- earlier runs ------------------------------------------------------------------------------
DELETE FROM ITENS_INVENTARIO_ESTOQUE WHERE NR_INVENTARIO = 900001 OR CD_PRODUTO LIKE 'B%';
DELETE FROM INVENTARIO_ESTOQUE WHERE NR_INVENTARIO = 900001;
DELETE FROM CONTATO WHERE CD_CLIENTE > 1000000;
DELETE FROM ENDERECO WHERE CD_CLIENTE > 1000000;
DELETE FROM CLIENTE_CATEGORIA_OPERADOR WHERE CD_CLIENTE > 1000000;
DELETE FROM CLIENTE WHERE CD_CLIENTE > 1000000;
DELETE FROM PRODUTO_ESTOQUE WHERE CD_ESTOQUE = 9000;
DELETE FROM EMBALAGEM_PRODUTO WHERE CD_PRODUTO LIKE 'B%';
DELETE FROM CODIGO_BARRA WHERE CD_PRODUTO LIKE 'B%';
DELETE FROM PRODUTO WHERE CD_PRODUTO LIKE 'B%';
DELETE FROM OPERADOR_ESTOQUE WHERE CD_OPERADOR BETWEEN 1001 AND 1999;
DELETE FROM OPERADOR_EMPRESA WHERE CD_OPERADOR BETWEEN 1001 AND 1999;
DELETE FROM OPERADOR_MODULO_MOBILE WHERE CD_OPERADOR BETWEEN 1001 AND 1999;
DELETE FROM OPERADOR WHERE CD_OPERADOR BETWEEN 1001 AND 1999;
DELETE FROM ESTOQUE WHERE CD_ESTOQUE = 9000;
DELETE FROM EMPRESA WHERE ID = 90;
DELETE FROM GRUPO WHERE CD_GRUPO BETWEEN 9001 AND 9999;
DELETE FROM PLANO_CONTAS_PRODUTO WHERE CD_PLANO_CONTAS_PRODUTO BETWEEN 9001 AND 9999;
DELETE FROM FABRICANTE WHERE CD_FABRICANTE BETWEEN 9001 AND 9999;

ALTER TABLE CLIENTE DISABLE TRIGGER empty_text_to_null;
ALTER TABLE CLIENTE_CATEGORIA_OPERADOR DISABLE TRIGGER empty_text_to_null;
ALTER TABLE ENDERECO DISABLE TRIGGER empty_text_to_null;
ALTER TABLE CONTATO DISABLE TRIGGER empty_text_to_null;
ALTER TABLE PRODUTO DISABLE TRIGGER empty_text_to_null;
ALTER TABLE CODIGO_BARRA DISABLE TRIGGER empty_text_to_null;
ALTER TABLE EMBALAGEM_PRODUTO DISABLE TRIGGER empty_text_to_null;
ALTER TABLE PRODUTO_ESTOQUE DISABLE TRIGGER empty_text_to_null;
ALTER TABLE ITENS_INVENTARIO_ESTOQUE DISABLE TRIGGER empty_text_to_null;

-- ---- reference rows (the demo data has them too; kept when present) -----------------------------
INSERT INTO PARAMETRO (CHAVE, VALOR, DS_PARAMETRO, MODULO)
VALUES ('COD_CLIENTE_CONSUMIDOR', '1', 'Cliente consumidor final', 'VENDAS') ON CONFLICT DO NOTHING;
INSERT INTO TIPO_DE_CLIENTE (TP_CLIENTE, DS_TIPO_CLIENTE, LIMITE_DESCONTO_PECAS)
VALUES (1, 'Consumidor', 0), (2, 'Revenda', 12.5), (3, 'Atacado', NULL) ON CONFLICT DO NOTHING;
INSERT INTO CLIENTE (CD_CLIENTE, NO_CLIENTE, SOBRENOME, APELIDO, TAB_PRECO_UTIL, TP_CLIENTE)
VALUES (1, 'CONSUMIDOR', 'FINAL', 'CONSUMIDOR FINAL', 1, 1) ON CONFLICT DO NOTHING;
INSERT INTO CATEGORIA_COTACAO_ORCAMENTO (CD_CATEGORIA, DS_CATEGORIA)
VALUES (1, 'VAREJO'), (2, 'REVENDA'), (3, 'ATACADO') ON CONFLICT DO NOTHING;
INSERT INTO TIPO_DE_ENDERECO (TP_ENDERECO, DS_ENDERECO)
VALUES (1, 'Comercial'), (2, 'Entrega'), (3, 'Cobrança') ON CONFLICT DO NOTHING;
INSERT INTO UNIDADES (CD_UNIDADE, DS_UNIDADE)
VALUES ('UN', 'UNIDADE'), ('CX', 'CAIXA'), ('KG', 'QUILOGRAMA'), ('LT', 'LITRO') ON CONFLICT DO NOTHING;

INSERT INTO EMPRESA (ID, NO_EMPRESA) VALUES (90, 'DISTRIBUIDORA DE CARGA - MATRIZ');
INSERT INTO ESTOQUE (CD_ESTOQUE, DESCRICAO, ID) VALUES (9000, 'DEPÓSITO DE CARGA', 90);

-- ---- operators ---------------------------------------------------------------------------------
INSERT INTO OPERADOR (CD_OPERADOR, NO_OPERADOR, SENHA, SUPERVISAO, NIVEL_APROVACAO, CD_CATEGORIA,
                      TAB_PRECO_UTIL, AO_MOBILE, AO_ATIVO, EMAIL)
SELECT 1000 + o, 'VENDEDOR DE CARGA ' || lpad(CAST(o AS text), 2, '0'),
       CRIPT_CIFRA('carga' || o, 'QLRWTA-BNOVK'), 'N', 1, 1 + o % 3, 1, 'S', 'S',
       'vendedor' || o || '@carga.com.br'
  FROM generate_series(1, :operators) AS o;
INSERT INTO OPERADOR_EMPRESA (CD_OPERADOR, ID, PADRAO)
SELECT 1000 + o, 90, 'S' FROM generate_series(1, :operators) AS o;
INSERT INTO OPERADOR_ESTOQUE (CD_OPERADOR, CD_ESTOQUE, AO_PRINCIPAL)
SELECT 1000 + o, 9000, 'S' FROM generate_series(1, :operators) AS o;

-- ---- customers ---------------------------------------------------------------------------------
INSERT INTO CLIENTE (CD_CLIENTE, NO_CLIENTE, SOBRENOME, APELIDO, CPF, TELEFONE, CELULAR, EMAIL,
                     TAB_PRECO_UTIL, TP_CLIENTE)
SELECT 1000000 + n,
       (ARRAY['MERCADO','PADARIA','FARMÁCIA','OFICINA','RESTAURANTE','AÇOUGUE','LOJA','BAR','HOTEL','POSTO'])[1 + n % 10],
       (ARRAY['SÃO JOÃO','BOA VISTA','DO CENTRO','ESPERANÇA','PRIMAVERA','D''ÁGUA','NOVA ERA'])[1 + n % 7] || ' ' || n,
       CASE WHEN n % 3 = 0 THEN NULL ELSE 'APELIDO ' || n END,
       lpad(CAST(10000000000 + n * 7919 AS text), 11, '0'),
       '(11) 3' || lpad(CAST(n % 1000 AS text), 3, '0') || '-' || lpad(CAST((n * 91) % 10000 AS text), 4, '0'),
       CASE WHEN n % 4 = 0 THEN NULL
            ELSE '(11) 9' || lpad(CAST((n * 4513) % 10000 AS text), 4, '0') || '-' || lpad(CAST((n * 17) % 10000 AS text), 4, '0') END,
       CASE WHEN n % 5 = 0 THEN NULL ELSE 'contato' || n || '@cliente' || n || '.com.br' END,
       1 + n % 2,
       1 + n % 3
  FROM generate_series(1, :customers) AS n;

INSERT INTO CLIENTE_CATEGORIA_OPERADOR (CD_CATEGORIA, CD_OPERADOR, CD_CLIENTE, AO_MOBILE)
SELECT 1 + n % 3, 1001 + (n - 1) % :operators, 1000000 + n, 'S'
  FROM generate_series(1, :customers) AS n;

-- Two addresses each: the commercial one (no street number for every fourth customer) and the
-- delivery one.
INSERT INTO ENDERECO (CD_CLIENTE, TP_ENDERECO, DS_ENDERECO, NR_ENDERECO, BAIRRO, CIDADE, CEP, ESTADO, PONTO_REF)
SELECT 1000000 + n, t,
       CASE WHEN t = 1
            THEN (ARRAY['RUA DAS FLORES','AVENIDA BRASIL','RUA XV DE NOVEMBRO','TRAVESSA DO COMÉRCIO','ESTRADA VELHA'])[1 + n % 5]
            ELSE 'RUA DO ARMAZÉM ' || (n % 300) END,
       CASE WHEN t = 1 AND n % 4 = 0 THEN NULL ELSE CAST(10 + n % 2000 AS text) END,
       (ARRAY['CENTRO','JARDIM AMÉRICA','VILA NOVA','BELA VISTA','DISTRITO INDUSTRIAL'])[1 + (n + t) % 5],
       (ARRAY['SÃO PAULO','CAMPINAS','SANTOS','SOROCABA','RIBEIRÃO PRETO'])[1 + n % 5],
       lpad(CAST((1000000 + n * 1234) % 100000000 AS text), 8, '0'),
       'SP',
       CASE WHEN n % 3 = 0 THEN 'PRÓXIMO AO MERCADO' ELSE NULL END
  FROM generate_series(1, :customers) AS n CROSS JOIN (VALUES (1), (2)) AS a(t);

INSERT INTO CONTATO (CD_CLIENTE, NO_CONTATO, TELEFONE, RAMAL, EMAIL)
SELECT 1000000 + n,
       CASE WHEN c = 1 THEN (ARRAY['JOÃO','MARIA','JOSÉ','FERNANDA','PAULO','LÚCIA'])[1 + n % 6] || ' (COMPRAS)'
            ELSE 'FINANCEIRO' END,
       '(11) 4' || lpad(CAST(n % 1000 AS text), 3, '0') || '-' || lpad(CAST((n * 77 + c) % 10000 AS text), 4, '0'),
       CASE WHEN (n + c) % 2 = 0 THEN CAST(200 + n % 100 AS text) ELSE NULL END,
       CASE WHEN c = 1 THEN 'compras@cliente' || n || '.com.br' ELSE 'financeiro@cliente' || n || '.com.br' END
  FROM generate_series(1, :customers) AS n CROSS JOIN (VALUES (1), (2)) AS k(c);

-- ---- products ----------------------------------------------------------------------------------
INSERT INTO GRUPO (CD_GRUPO, DS_GRUPO)
SELECT 9000 + g, 'GRUPO DE CARGA ' || g FROM generate_series(1, 50) AS g;
INSERT INTO PLANO_CONTAS_PRODUTO (CD_PLANO_CONTAS_PRODUTO, DS_PLANO_CONTAS)
SELECT 9000 + p, (ARRAY['REVENDA DE MERCADORIAS','MATERIAL DE USO E CONSUMO','ATIVO IMOBILIZADO'])[p]
  FROM generate_series(1, 3) AS p;
INSERT INTO FABRICANTE (CD_FABRICANTE, NO_FABRICANTE)
SELECT 9000 + f, 'FABRICANTE DE CARGA ' || f || ' LTDA' FROM generate_series(1, 200) AS f;

INSERT INTO PRODUTO (CD_PRODUTO, NO_PRODUTO, CD_PRODUTO_ORIGINAL, CD_PRODUTO_ADICIONAL, CODIGO_BARRA, ATIVO,
                     UNIDADE_ESTOQUE, CD_GRUPO, CD_PLANO_CONTAS_PRODUTO, CD_FABRICANTE, VL_CUSTO, VL_VENDA)
SELECT 'B' || lpad(CAST(n AS text), 6, '0'),
       (ARRAY['REFRIGERANTE','ÁGUA MINERAL','SUCO','ARROZ','FEIJÃO','CAFÉ','DETERGENTE','DESINFETANTE','PARAFUSO','CHAVE'])[1 + n % 10]
         || ' MODELO ' || n,
       'ORIG-' || n,
       CASE WHEN n % 2 = 0 THEN 'AD-' || n ELSE NULL END,
       '789' || lpad(CAST(n AS text), 10, '0'),
       'S',
       (ARRAY['UN','CX','KG','LT'])[1 + n % 4],
       9001 + n % 50,
       9001 + n % 3,
       9001 + n % 200,
       round(CAST(1 + (n % 500) * 0.37 AS numeric), 4),
       round(CAST(2 + (n % 500) * 0.61 AS numeric), 4)
  FROM generate_series(1, :products) AS n;

INSERT INTO CODIGO_BARRA (CD_PRODUTO, CODIGO_BARRA)
SELECT 'B' || lpad(CAST(n AS text), 6, '0'), '789' || lpad(CAST(n AS text), 10, '0')
  FROM generate_series(1, :products) AS n;
INSERT INTO EMBALAGEM_PRODUTO (CD_PRODUTO, DESCRICAO, CODIGO_BARRA, QUANTIDADE)
SELECT 'B' || lpad(CAST(n AS text), 6, '0'), 'CAIXA COM 12', '1789' || lpad(CAST(n AS text), 10, '0'), 12
  FROM generate_series(5, :products, 5) AS n;
INSERT INTO PRODUTO_ESTOQUE (CD_PRODUTO, CD_ESTOQUE, QTD_ESTOQUE, ENDERECO, VL_CUSTO)
SELECT 'B' || lpad(CAST(n AS text), 6, '0'), 9000, 100 + n % 50,
       'CORREDOR ' || (1 + n % 40) || ' - PRATELEIRA ' || (1 + n % 12),
       round(CAST(1 + (n % 500) * 0.37 AS numeric), 4)
  FROM generate_series(1, :products) AS n;

-- ---- the open inventory ------------------------------------------------------------------------
INSERT INTO INVENTARIO_ESTOQUE (NR_INVENTARIO, DT_INVENTARIO, CD_ESTOQUE, STATUS, OBSERVACAO)
VALUES (900001, LOCALTIMESTAMP(0), 9000, 'A', 'Inventário geral do depósito de carga');
INSERT INTO ITENS_INVENTARIO_ESTOQUE (NR_INVENTARIO, CD_PRODUTO, CD_PRODUTO_DISPLAY, UNIDADE_ESTOQUE, QTD_ESTOQUE,
                                      VL_CUSTO, AUTORIZADO)
SELECT 900001, P.CD_PRODUTO, P.CD_PRODUTO, P.UNIDADE_ESTOQUE, PE.QTD_ESTOQUE, PE.VL_CUSTO, 'S'
  FROM PRODUTO P JOIN PRODUTO_ESTOQUE PE ON PE.CD_PRODUTO = P.CD_PRODUTO AND PE.CD_ESTOQUE = 9000
 WHERE P.CD_PRODUTO <= 'B' || lpad(CAST(:items AS text), 6, '0') AND P.CD_PRODUTO LIKE 'B%';

ALTER TABLE CLIENTE ENABLE TRIGGER empty_text_to_null;
ALTER TABLE CLIENTE_CATEGORIA_OPERADOR ENABLE TRIGGER empty_text_to_null;
ALTER TABLE ENDERECO ENABLE TRIGGER empty_text_to_null;
ALTER TABLE CONTATO ENABLE TRIGGER empty_text_to_null;
ALTER TABLE PRODUTO ENABLE TRIGGER empty_text_to_null;
ALTER TABLE CODIGO_BARRA ENABLE TRIGGER empty_text_to_null;
ALTER TABLE EMBALAGEM_PRODUTO ENABLE TRIGGER empty_text_to_null;
ALTER TABLE PRODUTO_ESTOQUE ENABLE TRIGGER empty_text_to_null;
ALTER TABLE ITENS_INVENTARIO_ESTOQUE ENABLE TRIGGER empty_text_to_null;

COMMIT;

VACUUM (ANALYZE) CLIENTE, CLIENTE_CATEGORIA_OPERADOR, ENDERECO, CONTATO, PRODUTO, CODIGO_BARRA,
  EMBALAGEM_PRODUTO, PRODUTO_ESTOQUE, INVENTARIO_ESTOQUE, ITENS_INVENTARIO_ESTOQUE;

SELECT (SELECT count(*) FROM CLIENTE WHERE CD_CLIENTE > 1000000) AS clientes,
       (SELECT count(*) FROM ENDERECO WHERE CD_CLIENTE > 1000000) AS enderecos,
       (SELECT count(*) FROM CONTATO WHERE CD_CLIENTE > 1000000) AS contatos,
       (SELECT count(*) FROM PRODUTO WHERE CD_PRODUTO LIKE 'B%') AS produtos,
       (SELECT count(*) FROM ITENS_INVENTARIO_ESTOQUE WHERE NR_INVENTARIO = 900001) AS itens_inventario;
