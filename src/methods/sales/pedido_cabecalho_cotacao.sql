-- The header row whose totals are recalculated. Value: document code.
SELECT * FROM COTACAO WHERE CD_COTACAO = ?
