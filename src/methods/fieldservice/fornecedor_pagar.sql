-- The supplier of a payable. Parameter: the payable's number.
SELECT CD_FORNECEDOR FROM CONTAS_PAGAR WHERE NR_CONTA = ?
