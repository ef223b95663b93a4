-- The planned duration in seconds of a number of hours. Parameter: the hours.
SELECT PCK_UTILITARIOS.F_TRANSFORMA_HORA_SEGUNDO(
       PCK_UTILITARIOS.F_TRANSFORMA_NUMBER_HORA(?)) SEG FROM DUAL
