-- ERP packages as schemas; their functions keep the positional parameter lists the service uses.

CREATE SCHEMA PCK_VENDA;
CREATE SCHEMA PCK_MOBILE;

-- The product's storage address in a stock ('' when it has none there).
CREATE FUNCTION PCK_VENDA.F_PRODUTO_ENDERECO_EMPRESA(p_cd_produto varchar2, p_cd_estoque numeric)
RETURNS varchar2 LANGUAGE sql STABLE AS $$
  SELECT PE.ENDERECO FROM PRODUTO_ESTOQUE PE
   WHERE PE.CD_PRODUTO = p_cd_produto AND PE.CD_ESTOQUE = p_cd_estoque
$$;

-- The product's unit cost: with a company (p_id), the mean cost of its stocks that record one;
-- otherwise, or when none does, the product's own cost. p_ao_medio and p_dt_referencia are
-- accepted for the ERP's signature and do not change the stand-in's answer.
CREATE FUNCTION PCK_VENDA.F_CALCULA_CUSTO_PRODUTO(p_cd_produto varchar2, p_ao_medio varchar2,
                                                  p_dt_referencia timestamp, p_id numeric)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT COALESCE(
           (SELECT AVG(PE.VL_CUSTO)
              FROM PRODUTO_ESTOQUE PE JOIN ESTOQUE E ON E.CD_ESTOQUE = PE.CD_ESTOQUE
             WHERE PE.CD_PRODUTO = p_cd_produto AND E.ID = p_id AND PE.VL_CUSTO IS NOT NULL),
           (SELECT P.VL_CUSTO FROM PRODUTO P WHERE P.CD_PRODUTO = p_cd_produto))
$$;

-- The product's manufacturer name.
CREATE FUNCTION PCK_MOBILE.F_RETORNA_FABRICANTE(p_cd_produto varchar2)
RETURNS varchar2 LANGUAGE sql STABLE AS $$
  SELECT F.NO_FABRICANTE FROM PRODUTO P JOIN FABRICANTE F ON F.CD_FABRICANTE = P.CD_FABRICANTE
   WHERE P.CD_PRODUTO = p_cd_produto
$$;
