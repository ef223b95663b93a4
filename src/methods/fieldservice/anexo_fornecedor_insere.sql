-- A supplier attachment (registration kind 'A'). Parameters: key, supplier, type, record key,
-- full path, operator, attachment name.
INSERT INTO DADOS_CADASTRAIS_FORNECEDOR (
  CD_DADOS_CADASTRAIS_FORNECEDOR,
  CD_FORNECEDOR,
  TIPO,
  CHAVE,
  CAMINHO,
  TIPO_CADASTRO,
  DT_CADASTRO,
  CD_OPERADOR,
  NOME_ANEXO)
VALUES (?, ?, ?, ?, ?, 'A', {SYSDATE}, ?, ?)
