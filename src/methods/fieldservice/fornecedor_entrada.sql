-- The supplier of a stock entry. Parameter: the entry number.
SELECT CD_FORNECEDOR FROM ENTRADA_ESTOQUE WHERE NR_ENTRADA = ?
