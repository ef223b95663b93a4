-- SincronizarLogistica: the file of the receiver's signature.
-- Parameters: 1 the file name; 2 the delivery.
UPDATE LOGISTICA SET IMAGEM_ASSINATURA = ? WHERE CD_LOGISTICA = ?
