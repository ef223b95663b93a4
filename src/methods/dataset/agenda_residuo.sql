-- AGENDA_RESIDUO: scheduled waste collections; the device's extra text adds AND conditions.
SELECT * FROM V_AGENDAMENTO_MOBILE WHERE TIPO = 'S'
