-- GetListaFornecedorLogistica, inner statement: the suppliers the goods of the carrier's
-- designated deliveries (status 'D') come from, once each, by supplier code: the source
-- document's supplier (budgets, counter sales, quotations), the supplier of the company that
-- owns a transfer's destination stock, the customer's supplier record for stock exits.
-- Parameters: 1 the carrier.
SELECT DISTINCT F.CD_FORNECEDOR,
       F.DS_FORNECEDOR,
       F.TELEFONE,
       F.CELULAR,
       F.ENDERECO,
       F.BAIRRO,
       F.CEP,
       F.CIDADE,
       F.ESTADO
  FROM FORNECEDOR F
 INNER JOIN (SELECT CASE L.TIPO_VENDA
                      WHEN 'O' THEN (SELECT X.CD_CLI_FORNECEDOR FROM ORCAMENTO X WHERE X.CD_ORCAMENTO = L.NR_VENDA AND X.CD_SEQUENCIA = L.CD_SEQ)
                      WHEN 'V' THEN (SELECT X.CD_CLI_FORNECEDOR FROM VENDAS_BALCAO X WHERE X.NR_VENDA = L.NR_VENDA)
                      WHEN 'S' THEN (SELECT X.CD_CLI_FORNECEDOR FROM COTACAO_NEW X WHERE X.CD_COTACAO = L.NR_VENDA)
                      WHEN 'C' THEN (SELECT X.CD_CLI_FORNECEDOR FROM COTACAO X WHERE X.CD_COTACAO = L.NR_VENDA)
                      WHEN 'T' THEN (SELECT EMP.CD_FORNECEDOR
                                       FROM TRANSFERENCIA_ESTOQUE X
                                      INNER JOIN ESTOQUE EST ON X.CD_ESTOQUE_DESTINO = EST.CD_ESTOQUE
                                      INNER JOIN EMPRESA EMP ON EST.ID = EMP.ID
                                      WHERE X.NR_TRANSFERENCIA = L.NR_VENDA)
                      WHEN 'SE' THEN (SELECT CLI.CD_FORNECEDOR FROM CLIENTE CLI WHERE CLI.CD_CLIENTE = L.CD_CLIENTE)
                    END CD_FORNECEDOR
               FROM LOGISTICA L
              WHERE L.CD_TRANSPORTADORA = ?
                AND L.STATUS = 'D') Y ON F.CD_FORNECEDOR = Y.CD_FORNECEDOR
 ORDER BY 1
