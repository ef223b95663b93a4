-- The header row whose totals are recalculated. Value: document code.
SELECT * FROM ORCAMENTO WHERE CD_ORCAMENTO = ?
