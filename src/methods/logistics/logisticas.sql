-- GetListaLogistica, inner statement: the deliveries designated to the carrier (status 'D'), by
-- delivery code, each with its delivery address, the note of its source document and its own
-- designation note joined by a carriage return (250 characters at most), and the supplier the
-- goods come from.
-- The delivery address: the source document's delivery address, else its tax address (budgets,
-- counter sales, quotations); for transfers and stock exits the customer's address of the
-- delivery address type (parameter COD_TIPO_ENDERECO_ENTREGA), else the customer's first
-- address; "first" is the lowest record number. A delivery whose address is not one of its
-- customer's is not listed.
-- Parameters: 1 the carrier.
SELECT L.CD_LOGISTICA,
       L.TIPO_VENDA,
       L.NR_VENDA,
       L.STATUS,
       L.TIPO,
       L.CD_CLIENTE,
       EN.NREG NREG_ENDERECO,
       L.CD_TRANSPORTADORA,
       L.CD_ROMANEIO,
       L.DT_DESIGNACAO,
       L.ASSINATURA_ROMANEIO,
       SUBSTR(NVL(CASE L.TIPO_VENDA
                    WHEN 'O' THEN (SELECT X.OBSERVACAO FROM ORCAMENTO X WHERE X.CD_ORCAMENTO = L.NR_VENDA AND X.CD_SEQUENCIA = L.CD_SEQ)
                    WHEN 'V' THEN (SELECT X.OBSERVACAO FROM VENDAS_BALCAO X WHERE X.NR_VENDA = L.NR_VENDA)
                    WHEN 'S' THEN (SELECT X.OBSERVACAO FROM COTACAO_NEW X WHERE X.CD_COTACAO = L.NR_VENDA)
                    WHEN 'C' THEN (SELECT X.OBSERVACAO FROM COTACAO X WHERE X.CD_COTACAO = L.NR_VENDA)
                    WHEN 'T' THEN (SELECT X.OBSERVACAO FROM TRANSFERENCIA_ESTOQUE X WHERE X.NR_TRANSFERENCIA = L.NR_VENDA)
                    WHEN 'SE' THEN (SELECT X.OBSERVACAO FROM SAIDA_ESTOQUE X WHERE X.NR_SAIDA = L.NR_VENDA)
                  END, '') || CHR(13) || NVL(L.OBS_DESIG, ''), 1, 250) OBS_DESIG,
       L.NR_NOTA,
       L.CD_RETIRADA,
       CASE L.TIPO_VENDA
         WHEN 'O' THEN (SELECT X.CD_CLI_FORNECEDOR FROM ORCAMENTO X WHERE X.CD_ORCAMENTO = L.NR_VENDA AND X.CD_SEQUENCIA = L.CD_SEQ)
         WHEN 'V' THEN (SELECT X.CD_CLI_FORNECEDOR FROM VENDAS_BALCAO X WHERE X.NR_VENDA = L.NR_VENDA)
         WHEN 'S' THEN (SELECT X.CD_CLI_FORNECEDOR FROM COTACAO_NEW X WHERE X.CD_COTACAO = L.NR_VENDA)
         WHEN 'C' THEN (SELECT X.CD_CLI_FORNECEDOR FROM COTACAO X WHERE X.CD_COTACAO = L.NR_VENDA)
         WHEN 'T' THEN (SELECT EMP.CD_FORNECEDOR
                          FROM TRANSFERENCIA_ESTOQUE X
                         INNER JOIN ESTOQUE EST ON X.CD_ESTOQUE_DESTINO = EST.CD_ESTOQUE
                         INNER JOIN EMPRESA EMP ON EST.ID = EMP.ID
                         WHERE X.NR_TRANSFERENCIA = L.NR_VENDA)
         WHEN 'SE' THEN C.CD_FORNECEDOR
       END CD_FORNECEDOR
  FROM LOGISTICA L
 INNER JOIN CLIENTE C ON L.CD_CLIENTE = C.CD_CLIENTE
 INNER JOIN ENDERECO EN ON EN.CD_CLIENTE = L.CD_CLIENTE
 WHERE L.CD_TRANSPORTADORA = ?
   AND L.STATUS = 'D'
   AND EN.NREG = CASE
                   WHEN L.TIPO_VENDA = 'O' THEN (SELECT NVL(X.NREG_ENDERECO_ENTREGA, X.NREG_ENDERECO_ICMS) FROM ORCAMENTO X
                                                  WHERE X.CD_ORCAMENTO = L.NR_VENDA AND X.CD_SEQUENCIA = L.CD_SEQ)
                   WHEN L.TIPO_VENDA = 'V' THEN (SELECT NVL(X.NREG_ENDERECO_ENTREGA, X.NREG_ENDERECO_ICMS) FROM VENDAS_BALCAO X
                                                  WHERE X.NR_VENDA = L.NR_VENDA)
                   WHEN L.TIPO_VENDA = 'S' THEN (SELECT NVL(X.NREG_ENDERECO_ENTREGA, X.NREG_ENDERECO_ICMS) FROM COTACAO_NEW X
                                                  WHERE X.CD_COTACAO = L.NR_VENDA)
                   WHEN L.TIPO_VENDA = 'C' THEN (SELECT NVL(X.NREG_ENDERECO_ENTREGA, X.NREG_ENDERECO_ICMS) FROM COTACAO X
                                                  WHERE X.CD_COTACAO = L.NR_VENDA)
                   WHEN L.TIPO_VENDA IN ('T', 'SE') THEN
                     NVL((SELECT MIN(E.NREG)
                            FROM CLIENTE CLI INNER JOIN ENDERECO E ON E.CD_CLIENTE = CLI.CD_CLIENTE
                           WHERE CLI.CD_CLIENTE = L.CD_CLIENTE
                             AND E.TP_ENDERECO = F_VERIFICA_PARAMETRO('COD_TIPO_ENDERECO_ENTREGA')),
                         (SELECT MIN(E.NREG)
                            FROM CLIENTE CLI INNER JOIN ENDERECO E ON E.CD_CLIENTE = CLI.CD_CLIENTE
                           WHERE CLI.CD_CLIENTE = L.CD_CLIENTE))
                 END
 ORDER BY 1
