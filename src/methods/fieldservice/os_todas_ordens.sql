-- Whether the technician also sees the lines appropriated to nobody. Parameter: the technician.
SELECT AO_MOBILE_TODAS_ORDENS FROM OPERADOR WHERE CD_OPERADOR = ?
