-- GetListaVeiculoTransportadora, inner statement: the vehicles of the carrier's drivers, as
-- plate, make and model, one row per driver and vehicle, by carrier, vehicle and driver.
-- Parameters: 1 the carrier.
SELECT M.CD_TRANSPORTADORA,
       V.NREG NREG_VEICULO,
       V.PLACA || ' - ' || A.DS_MARCA || ' ' || O.DS_MODELO DESCRICAO
  FROM MOTORISTA M
 INNER JOIN VEICULO V ON M.NREG_VEICULO = V.NREG
 INNER JOIN MARCAS A ON V.CD_MARCA = A.CD_MARCA
 INNER JOIN MODELOS O ON V.CD_MODELO = O.CD_MODELO
 WHERE M.CD_TRANSPORTADORA = ?
 ORDER BY M.CD_TRANSPORTADORA, V.NREG, M.NREG
