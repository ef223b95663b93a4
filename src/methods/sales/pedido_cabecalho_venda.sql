-- The header row whose totals are recalculated. Value: document code.
SELECT * FROM VENDAS_BALCAO WHERE NR_VENDA = ?
