-- The ERP's parameter stores and stand-alone functions every part of the service relies on.
-- Oracle types: VARCHAR2 (orafce), NUMBER as numeric, DATE as timestamp(0), CLOB as text.

-- Parameter store: one row per key.
CREATE TABLE PARAMETRO (
  CHAVE        varchar2(100) PRIMARY KEY,
  VALOR        varchar2(4000),
  VALOR_LONGO  text,
  DS_PARAMETRO varchar2(400),
  MODULO       varchar2(60),
  DT_ALTERACAO timestamp(0) DEFAULT LOCALTIMESTAMP(0)
);

-- The old-style parameter store: one row, one column per parameter.
CREATE TABLE PARAMETROS (
  ID                       numeric(10) PRIMARY KEY DEFAULT 1,
  NO_EMPRESA               varchar2(100),
  AO_CONTROLA_ESTOQUE      varchar2(1) DEFAULT 'S',
  AO_UTILIZA_MOBILE        varchar2(1) DEFAULT 'S',
  QTD_CASAS_DECIMAIS_VALOR numeric(2) DEFAULT 2,
  QTD_CASAS_DECIMAIS_QTD   numeric(2) DEFAULT 3,
  CAMINHO_IMAGENS          varchar2(400)
);

-- The text value of a parameter: VALOR_LONGO when filled, else VALOR; NULL for a missing key.
CREATE FUNCTION F_VERIFICA_PARAMETRO(p_chave varchar2) RETURNS varchar2
LANGUAGE sql STABLE AS $$
  SELECT CAST(COALESCE(P.VALOR_LONGO, P.VALOR) AS varchar2) FROM PARAMETRO P WHERE P.CHAVE = p_chave
$$;

-- Operator passwords are stored enciphered: upper-case hexadecimal of the UTF-8 bytes of the
-- password, each XOR-ed with the repeating key. CRIPT(stored, key) gives the readable password
-- (NULL when the stored text is not such hexadecimal); CRIPT_CIFRA(readable, key) the stored form.
CREATE FUNCTION CRIPT_XOR(p_dados bytea, p_chave varchar2) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
  k bytea := convert_to(p_chave, 'UTF8');
  r bytea := p_dados;
BEGIN
  IF length(k) = 0 THEN
    RETURN p_dados;
  END IF;
  FOR i IN 0 .. length(r) - 1 LOOP
    r := set_byte(r, i, get_byte(r, i) # get_byte(k, i % length(k)));
  END LOOP;
  RETURN r;
END
$$;

CREATE FUNCTION CRIPT(p_texto varchar2, p_chave varchar2) RETURNS varchar2
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
BEGIN
  IF p_texto !~ '^([0-9A-Fa-f]{2})+$' THEN
    RETURN NULL;
  END IF;
  RETURN CAST(convert_from(CRIPT_XOR(decode(p_texto, 'hex'), p_chave), 'UTF8') AS varchar2);
EXCEPTION WHEN character_not_in_repertoire OR untranslatable_character THEN
  RETURN NULL;
END
$$;

CREATE FUNCTION CRIPT_CIFRA(p_texto varchar2, p_chave varchar2) RETURNS varchar2
LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT CAST(upper(encode(CRIPT_XOR(convert_to(p_texto, 'UTF8'), p_chave), 'hex')) AS varchar2)
$$;
