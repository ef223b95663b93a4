-- DesignaLogisticaTransportadora: the deliveries whose codes fill {KEYS} designated to the
-- carrier now, with the application's note in place of what the note held.
-- Parameters: 1 the carrier; then the deliveries.
UPDATE LOGISTICA
   SET DT_DESIGNACAO = {SYSDATE},
       CD_TRANSPORTADORA = ?,
       STATUS = 'D',
       OBS_DESIG = 'Designado através do aplicativo ORLA Logística'
 WHERE CD_LOGISTICA IN ({KEYS})
