-- AGENDA_RECICLADO: scheduled recyclable collections; the device's extra text adds AND conditions.
SELECT * FROM V_AGENDAMENTO_MOBILE WHERE TIPO = 'R'
