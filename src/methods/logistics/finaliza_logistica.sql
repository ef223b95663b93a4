-- SincronizarLogistica: a finished delivery, with who signed the packing list (upper case), when
-- it was delivered, the driver's note and the place; validated at once when the ERP validates
-- packing lists on delivery (parameter 7 'S').
-- Parameters: 1 the signer; 2 the delivery time (DD/MM/YYYY HH24:MI:SS); 3 the note; 4, 5
-- latitude and longitude; 6 'S' to validate; 7 the delivery.
UPDATE LOGISTICA
   SET STATUS = 'F',
       DT_FINALIZACAO = {SYSDATE},
       ASSINATURA_ROMANEIO = UPPER(?),
       DT_ENTREGA = TO_DATE(?, 'DD/MM/YYYY HH24:MI:SS'),
       OBS_VALIDACAO = ?,
       LATITUDE = ?,
       LONGITUDE = ?,
       VALIDADO = CASE WHEN ? = 'S' THEN 'S' ELSE VALIDADO END
 WHERE CD_LOGISTICA = ?
