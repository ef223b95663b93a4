-- The proposal's items in their sequence. Binds the quotation code.
SELECT * FROM V_PECAS_COTACAO
WHERE CD_COTACAO = ?
ORDER BY CD_SEQUENCIA
