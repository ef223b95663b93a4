-- GetListaEscalonado, the tiers of the page's products ({KEYS}: their codes), each product's in
-- quantity order. A tier ends one unit below the next tier's minimum, the last at 999999. The
-- price: a margin cut ('M') lowers the product's margin by the tier's percentage, any other kind
-- takes the percentage off the sale price; the company is the tier's, else the default company of
-- operator 1; 0 when the ERP gives no price.
SELECT PE.NREG CD_ESCALONADO,
       PE.CD_PRODUTO,
       PE.QUANTIDADE QTD_MINIMA,
       NVL(LEAD(PE.QUANTIDADE - 1) OVER(PARTITION BY PE.CD_PRODUTO ORDER BY PE.QUANTIDADE, PE.NREG), '999999') QTD_MAXIMA,
       NVL(CASE
             WHEN PE.TIPO_DESCONTO = 'M' THEN
               PCK_VENDA.F_CALCULA_VENDA_PRODUTO(P.CD_PRODUTO,
                                                 P.PC_MARGEM - (P.PC_MARGEM * PE.VL_PERCENTUAL / 100),
                                                 NULL,
                                                 V_ID => NVL(PE.ID, (SELECT OE.ID FROM OPERADOR_EMPRESA OE
                                                                      WHERE OE.CD_OPERADOR = 1
                                                                        AND OE.PADRAO = 'S')))
             ELSE
               PCK_VENDA.F_CALCULA_VENDA_PRODUTO(P.CD_PRODUTO,
                                                 P.PC_MARGEM,
                                                 NULL,
                                                 V_ID => NVL(PE.ID, (SELECT OE.ID FROM OPERADOR_EMPRESA OE
                                                                      WHERE OE.CD_OPERADOR = 1
                                                                        AND OE.PADRAO = 'S')),
                                                 V_VL_DESC_SOBRE_VL_VENDA => PE.VL_PERCENTUAL)
           END, 0) VL_VENDA_ESCALONADO
  FROM PRODUTO_ESCALONADO PE
 INNER JOIN PRODUTO P ON P.CD_PRODUTO = PE.CD_PRODUTO
 WHERE P.ATIVO = 'S'
   AND P.CD_PRODUTO IN ({KEYS})
 ORDER BY PE.CD_PRODUTO, PE.QUANTIDADE, PE.NREG
