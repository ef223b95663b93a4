-- Operators (device users), their companies, stocks and mobile modules.

CREATE TABLE EMPRESA (
  ID         numeric(5) PRIMARY KEY,
  NO_EMPRESA varchar2(100)
);

CREATE TABLE ESTOQUE (
  CD_ESTOQUE numeric(10) PRIMARY KEY,
  DESCRICAO  varchar2(60),
  ID         numeric(5) REFERENCES EMPRESA,
  AO_ATIVO   varchar2(1) DEFAULT 'S'
);

CREATE TABLE OPERADOR (
  CD_OPERADOR                numeric(10) PRIMARY KEY,
  NO_OPERADOR                varchar2(100) NOT NULL,
  SENHA                      varchar2(200),
  SUPERVISAO                 varchar2(1) DEFAULT 'N',
  NIVEL_APROVACAO            numeric(3) DEFAULT 0,
  CD_CATEGORIA               numeric(5),
  AO_LIBERA_REL_COMISSAO     varchar2(1) DEFAULT 'N',
  TAB_PRECO_UTIL             numeric(5),
  AO_MOBILE_ORDEM_SEQUENCIAL varchar2(1) DEFAULT 'N',
  AO_MOBILE                  varchar2(1) DEFAULT 'N',
  AO_ATIVO                   varchar2(1) DEFAULT 'S',
  EMAIL                      varchar2(100)
);

CREATE TABLE OPERADOR_EMPRESA (
  CD_OPERADOR numeric(10) REFERENCES OPERADOR,
  ID          numeric(5) REFERENCES EMPRESA,
  PADRAO      varchar2(1) DEFAULT 'N',
  PRIMARY KEY (CD_OPERADOR, ID)
);

CREATE TABLE OPERADOR_ESTOQUE (
  CD_OPERADOR  numeric(10) REFERENCES OPERADOR,
  CD_ESTOQUE   numeric(10) REFERENCES ESTOQUE,
  AO_PRINCIPAL varchar2(1) DEFAULT 'N',
  PRIMARY KEY (CD_OPERADOR, CD_ESTOQUE)
);

CREATE TABLE MODULO_MOBILE (
  CD_MODULO_MOBILE numeric(5) PRIMARY KEY,
  DESCRICAO        varchar2(60)
);

CREATE TABLE OPERADOR_MODULO_MOBILE (
  CD_OPERADOR      numeric(10) REFERENCES OPERADOR,
  CD_MODULO_MOBILE numeric(5) REFERENCES MODULO_MOBILE,
  PRIMARY KEY (CD_OPERADOR, CD_MODULO_MOBILE)
);
