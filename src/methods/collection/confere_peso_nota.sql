-- SincronizarColeta, recyclables only: the weight-check flag of the collection.
UPDATE COLETA SET CONFERE_PESO_NOTA = ? WHERE CD_COLETA = ?
