-- An existing appropriation: the technician's remark, closed or (re)opened, and the signature
-- file when the device sent one. Parameters: remark, closed 'S'/'N', signature file (or NULL),
-- key.
UPDATE APRO_SERV_ORC
   SET OBSERVACAO_OPERADOR = ?,
       AO_ENCERRADO = ?,
       IMAGEM_ASSINATURA = NVL(?, IMAGEM_ASSINATURA)
 WHERE CD_SERV_APRO_ORC = ?
