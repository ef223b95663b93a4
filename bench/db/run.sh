#!/usr/bin/env bash
# Fetch cost of the database layer beside psql's, side by side in one run:
#   A: bench_db_fetch  - connect over ODBC, fetch 10,000 rows x 20 columns, every value to its
#                        text form (regional settings);
#   B: psql            - connect, fetch the same rows, print them to /dev/null.
# Both are whole processes (start-up and connection included). Needs hyperfine (scripts/deps.sh)
# and a build tree with the bench_db_fetch target (default: build/).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${BUILD:-build}
RUNS=${RUNS:-20}
scripts/erp-standin start
eval "$(scripts/erp-standin env)"

# 10,000 rows of 20 columns of the kinds the ERP holds: codes, quantities and prices, names,
# dates and date-times, a few NULLs.
scripts/erp-standin psql -q -v ON_ERROR_STOP=1 <<'SQL'
DROP TABLE IF EXISTS BENCH_LINHAS;
CREATE TABLE BENCH_LINHAS AS
SELECT CAST(n AS numeric(10)) AS ID,
       CAST(n % 97 AS numeric(10)) AS CD_GRUPO,
       CAST(n * 7 AS numeric(12)) AS CD_PRODUTO,
       CAST(n % 13 AS numeric(5)) AS CD_UNIDADE,
       CAST(1000 + n AS numeric(10)) AS CD_CLIENTE,
       CAST(n * 1.25 AS numeric(15,4)) AS QTD_ESTOQUE,
       CAST(n / 7.0 AS numeric(15,4)) AS VL_CUSTO,
       CAST(n / 3.0 AS numeric(15,2)) AS VL_VENDA,
       CAST(n % 100 AS numeric(7,2)) AS PERC_DESCONTO,
       CAST(n / 11.0 AS double precision) AS PESO,
       CAST('PRODUTO DE TESTE NÚMERO ' || n AS varchar2(120)) AS NO_PRODUTO,
       CAST('REF-' || n AS varchar2(40)) AS CD_PRODUTO_ORIGINAL,
       CAST(7890000000000 + n AS varchar2(40)) AS CODIGO_BARRA,
       CAST(CASE WHEN n % 5 = 0 THEN NULL ELSE 'CORREDOR ' || n % 20 END AS varchar2(60)) AS ENDERECO,
       CAST(CASE WHEN n % 2 = 0 THEN 'S' ELSE 'N' END AS varchar2(1)) AS ATIVO,
       CAST(TIMESTAMP '2024-01-01' + n * interval '1 day' AS timestamp(0)) AS DT_CADASTRO,
       CAST(TIMESTAMP '2024-01-01 08:00:00' + n * interval '37 minutes' AS timestamp(0)) AS DT_ALTERACAO,
       CAST(CASE WHEN n % 3 = 0 THEN NULL ELSE TIMESTAMP '2025-06-30' END AS timestamp(0)) AS DT_VALIDADE,
       CAST('Observação do item ' || n || ' com acentuação' AS varchar2(400)) AS OBSERVACAO,
       CAST(n % 9 AS integer) AS NIVEL
  FROM generate_series(1, 10000) AS n;
ANALYZE BENCH_LINHAS;
SQL

cmake --build "$BUILD" --target bench_db_fetch >/dev/null
SQL="SELECT * FROM BENCH_LINHAS ORDER BY ID"
PSQL="psql -X -q -h 127.0.0.1 -p ${ERP_PORT:-54329} -U $SYNCSERVICE_TEST_USER -d $SYNCSERVICE_TEST_DATABASE -c '$SQL' -o /dev/null"
"$BUILD/bench/db/bench_db_fetch" "$SQL"
export PGPASSWORD=$SYNCSERVICE_TEST_PASSWORD
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 3 --runs "$RUNS" \
    -n layer "$BUILD/bench/db/bench_db_fetch" \
    -n psql "sh -c \"$PSQL\""
else
  echo "hyperfine is not installed (scripts/deps.sh); timing $RUNS runs of each with the shell's clock" >&2
  time (for _ in $(seq "$RUNS"); do "$BUILD/bench/db/bench_db_fetch" >/dev/null; done)
  time (for _ in $(seq "$RUNS"); do sh -c "$PSQL"; done)
fi
