-- A supplier by its code. Parameter: the supplier code.
SELECT CD_FORNECEDOR FROM FORNECEDOR WHERE CD_FORNECEDOR = ?
