-- SincronizarKM_Informado: an odometer reading, with the path of its photo when there is one.
-- Parameters: 1 the reading; 2 the carrier; 3 the vehicle; 4 when (DD/MM/YYYY HH24:MI:SS);
-- 5 the photo's path or NULL; 6 the mileage.
INSERT INTO CONTROLE_KM_VEICULO (CD_CONTROLE_KM_VEICULO, CD_TRANSPORTADORA, NREG_VEICULO, DATA, CAMINHO_IMAGEM, KM)
VALUES (?, ?, ?, TO_DATE(?, 'DD/MM/YYYY HH24:MI:SS'), ?, ?)
