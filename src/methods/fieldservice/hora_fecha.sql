-- Closes an interval the database already has. Parameters: end (text), end latitude, end
-- longitude, the interval's NREG.
UPDATE HORA_TRAB_SERV_ORC
   SET HORA_FIM = TO_DATE(?, 'DD/MM/YYYY HH24:MI:SS'),
       LATITUDE_FIM = ?,
       LONGITUDE_FIM = ?,
       FORMA_FIM = 'A'
 WHERE NREG = ?
