#!/usr/bin/env bash
# The benchmark, in one command: builds the server and the bench programs, starts a stand-in ERP
# of its own (a separate cluster, so that tests running meanwhile are neither disturbed nor
# disturb it), loads the data at scale (erp/scale), starts the server on it, and prints each
# figure beside the database's own cost for the same statements:
#
#   (a) customer download, pages of 100, 16 devices: service requests/s beside the same
#       statements run directly through the database layer and the same ODBC driver
#   (b) inventory upload of 10,000 records: service time beside the same statements in one
#       transaction run directly
#   (c) 1,000 idle sessions: server RSS per session (the database's own processes excluded), in
#       session mode (each session holds a database connection) and in pool mode; the server runs
#       with max-sessions raised above the figure's sessions for this
#   (d) whole lists, 16 devices: each device downloads its list as at every sync (the count and
#       every page), BENCH_LIST_PASSES times: lists per second, bytes per list, and the CPU per list
#       of the server beside that of the database's processes
#   (e) RetornaSelect's reply of 10,000 rows x 10 columns (bench/dataset): the statement and the
#       reply's encoding as the service makes it, beside the statement and zlib over as many bytes
#   (a1) supplementary: (a) with one device, the latency added per request
#
# Every simulated device comes from one address (loopback): the server runs with
# session-rate-per-address 0, as a site behind one balancer would set it.
#
# The machine's other load changes every figure: the figures line says how loaded it was.
#
# Settings (environment): BENCH_ROUNDS turns of each side for (a) (3), BENCH_UPLOAD_ROUNDS for
# (b) (5), BENCH_DURATION seconds per download run (30), BENCH_DEVICES (16), BENCH_SESSIONS idle
# sessions (1000), BENCH_LIST_PASSES whole lists per device for (d) (2), BENCH_PORT server port
# (8311, TCP transport on the next one), BENCH_ERP_PORT stand-in port (54339), BENCH_BUILD build
# folder (build-bench), BENCH_KEEP=1 leaves server and stand-in running.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

DURATION=${BENCH_DURATION:-30}
DEVICES=${BENCH_DEVICES:-16}
SESSIONS=${BENCH_SESSIONS:-1000}
PORT=${BENCH_PORT:-8311}
BUILD=${BENCH_BUILD:-build-bench}
ROUNDS=${BENCH_ROUNDS:-3}
UPLOAD_ROUNDS=${BENCH_UPLOAD_ROUNDS:-5}
LIST_PASSES=${BENCH_LIST_PASSES:-2}
PAGE=100
RECORDS=10000
OPERATOR=1001      # erp/scale: operators 1001..1016, customers spread over them
OPERATORS=16
INVENTORY=900001   # erp/scale: the open inventory of 10,000 items

say() { printf '\n== %s\n' "$*"; }

bash scripts/deps.sh
say "build ($BUILD)"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target syncservice device_sim db_direct bench_dataset
SIM=$BUILD/bench/sim/device_sim
DIRECT=$BUILD/bench/sim/db_direct

# ---- the stand-in at scale ------------------------------------------------------------------------
export ERP_HOME=$ROOT/.erp/bench
export ERP_PORT=${BENCH_ERP_PORT:-54339}
STANDIN=$ROOT/scripts/erp-standin
SERVER_PID=""
cleanup() {
  if [ "${BENCH_KEEP:-0}" = 1 ]; then
    echo "bench: left running: server pid ${SERVER_PID:-none}, stand-in in $ERP_HOME (port $ERP_PORT)"
    return
  fi
  if [ -n "$SERVER_PID" ]; then stop_server; fi
  "$STANDIN" stop >/dev/null 2>&1 || true
}
trap cleanup EXIT

say "stand-in ERP at scale (fresh cluster in $ERP_HOME, port $ERP_PORT)"
"$STANDIN" reset
erp/scale/generate.sh
eval "$("$STANDIN" env)"
# The database's main process: its CPU and its server processes' is the database's cost in (d).
DB_PID=$(head -n1 "$("$STANDIN" status | sed -n 's/^running: .*, data \(.*\), database .*/\1/p')/postmaster.pid")

# ---- the server -----------------------------------------------------------------------------------
BASE=$ERP_HOME/server
rm -rf "$BASE"
mkdir -p "$BASE"
(
  umask 077
  # Plain, as an installer writes it; the server enciphers the CONEXAO section at its first start.
  printf '[CONEXAO]\r\nUSUARIO=%s\r\nPASS=%s\r\nSERVER=%s\r\n\r\n[SINCRONISMO]\r\nPORTA_SINCRONISMO=%s\r\n' \
    "$SYNCSERVICE_TEST_USER" "$SYNCSERVICE_TEST_PASSWORD" "$SYNCSERVICE_TEST_DATABASE" "$PORT" >"$BASE/Pexallk32.dll"
)
# Starts the server (again), with further settings if given, and waits until it answers /health.
start_server() {
  "$BUILD/app/syncservice" --base-dir "$BASE" --session-rate-per-address 0 "$@" >>"$BASE/console.log" 2>&1 </dev/null &
  SERVER_PID=$!
  for _ in $(seq 1 100); do
    if curl -fs "http://127.0.0.1:$PORT/health" >/dev/null 2>&1; then return 0; fi
    kill -0 "$SERVER_PID" 2>/dev/null || break
    sleep 0.2
  done
  cat "$BASE/console.log" >&2
  echo "bench: the server did not start" >&2
  exit 1
}
stop_server() {
  kill -TERM "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
}
say "server on port $PORT (base folder $BASE)"
start_server

# value KEY "RESULT line": the value of KEY=...
value() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2" | head -n1; }
calc() { awk "BEGIN { printf \"%.${2:-1}f\", $1 }"; }
result_of() { grep '^RESULT ' <<<"$1" | tail -n1; }
run() {  # run command...: shows its output, keeps its RESULT line in $OUT
  local out
  out=$("$@" 2>&1) || { echo "$out"; echo "bench: $1 failed" >&2; exit 1; }
  grep -v '^RESULT ' <<<"$out" | sed 's/^/   /'
  OUT=$(result_of "$out")
}

SIM_COMMON=(--host 127.0.0.1 --port "$PORT" --pid "$SERVER_PID")
DL_COMMON=(--operator "$OPERATOR" --operators "$OPERATORS" --page "$PAGE")
LOAD=$(cut -d' ' -f1-3 /proc/loadavg)
vacuum_items() { "$STANDIN" psql -q -c "VACUUM ITENS_INVENTARIO_ESTOQUE" >/dev/null; }

# The two sides take turns, ROUNDS times, so that a change in the machine's load during the run
# falls on both alike.
say "warm-up (both sides' caches)"
run "$SIM" "${SIM_COMMON[@]}" --mode download --devices "$DEVICES" "${DL_COMMON[@]}" --duration 5
run "$DIRECT" --figure download --threads "$DEVICES" "${DL_COMMON[@]}" --duration 5

A_SVC=(); A_DB=()
for r in $(seq 1 "$ROUNDS"); do
  say "(a) round $r/$ROUNDS: customer download, pages of $PAGE, $DEVICES devices, ${DURATION} s each side"
  run "$SIM" "${SIM_COMMON[@]}" --mode download --devices "$DEVICES" "${DL_COMMON[@]}" --duration "$DURATION"
  A_SVC+=("$OUT")
  run "$DIRECT" --figure download --threads "$DEVICES" "${DL_COMMON[@]}" --duration "$DURATION"
  A_DB+=("$OUT")
done

# The same download by one device alone: the latency added per request when nothing competes for
# the CPU (supplementary to (a)).
say "(a1) customer download, pages of $PAGE, 1 device, ${DURATION} s each side"
run "$SIM" "${SIM_COMMON[@]}" --mode download --devices 1 "${DL_COMMON[@]}" --duration "$DURATION"
A1_SVC=$OUT
run "$DIRECT" --figure download --threads 1 "${DL_COMMON[@]}" --duration "$DURATION"
A1_DB=$OUT

# Every upload rewrites the same 10,000 rows; a vacuum before each one gives both sides the same
# table to start from.
B_SVC=(); B_DB=()
for r in $(seq 1 "$UPLOAD_ROUNDS"); do
  say "(b) round $r/$UPLOAD_ROUNDS: inventory upload of $RECORDS records"
  vacuum_items
  run "$SIM" "${SIM_COMMON[@]}" --mode upload --devices 1 --operator "$OPERATOR" --upload-records "$RECORDS" \
    --repeat 1 --inventory "$INVENTORY"
  B_SVC+=("$OUT")
  vacuum_items
  run "$DIRECT" --figure upload --inventory "$INVENTORY" --records "$RECORDS" --repeat 1
  B_DB+=("$OUT")
done

# Whole lists as devices fetch them at each sync: every device its operator's list, a count and
# every page, LIST_PASSES times; all passes complete, so the CPU of the run is the lists' own.
say "(d) whole lists: $DEVICES devices, a count and every page of $PAGE, $LIST_PASSES lists each"
run "$SIM" "${SIM_COMMON[@]}" --db-pid "$DB_PID" --mode download --devices "$DEVICES" "${DL_COMMON[@]}" \
  --passes "$LIST_PASSES" --duration 3600
D_SVC=$OUT

say "(e) RetornaSelect's reply of 10,000 rows x 10 columns, beside the database and zlib (median of 5)"
E_OUT=$("$BUILD/bench/dataset/bench_dataset" 5 2>&1) || { echo "$E_OUT"; echo "bench: bench_dataset failed" >&2; exit 1; }
sed 's/^/   /' <<<"$E_OUT"
e_times=$(sed -n 's/^median ms: db \([0-9.]*\)  encode \([0-9.]*\)  zlib-of-image-size \([0-9.]*\).*/\1 \2 \3/p' <<<"$E_OUT")
read -r e_db e_enc e_zlib <<<"$e_times"

# What one database connection costs on the client side (driver and its buffers), for reading
# the per-session figure; 200 connections are enough for a stable mean.
run "$DIRECT" --figure connections --connections 200
C_CONN=$OUT
# A fresh process for each mode: memory freed by the figures above would otherwise be reused by
# the sessions and hide what they cost. max-sessions (500 by default) is raised above the figure's
# sessions, so that none is refused or evicted.
declare -A C_SVC
for mode in session pool; do
  say "(c) $SESSIONS idle sessions, $mode mode, on a server started afresh"
  stop_server
  start_server --db-connections "$mode" --max-sessions $((SESSIONS + 100))
  SIM_COMMON=(--host 127.0.0.1 --port "$PORT" --pid "$SERVER_PID")
  run "$SIM" "${SIM_COMMON[@]}" --mode idle --sessions "$SESSIONS" --devices 8
  C_SVC[$mode]=$OUT
done

# ---- the ratios -----------------------------------------------------------------------------------
# sum KEY lines...: the sum of KEY over RESULT lines; median KEY lines...: their median.
sum() { local k=$1; shift; printf '%s\n' "$@" | sed -n "s/.* $k=\([^ ]*\).*/\1/p" | awk '{ s += $1 } END { printf "%.6f", s }'; }
median() {
  local k=$1; shift
  printf '%s\n' "$@" | sed -n "s/.* $k=\([^ ]*\).*/\1/p" | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.6f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
a_svc=$(calc "$(sum requests "${A_SVC[@]}") / $(sum seconds "${A_SVC[@]}")" 2)
a_db=$(calc "$(sum requests "${A_DB[@]}") / $(sum seconds "${A_DB[@]}")" 2)
a_over=$(calc "($a_db / $a_svc - 1) * 100")
b_svc=$(median mean_ms "${B_SVC[@]}"); b_db=$(median mean_ms "${B_DB[@]}")
b_over=$(calc "($b_svc / $b_db - 1) * 100")
c_kib=$(value kib_per_session "${C_SVC[session]}"); c_conn=$(value kib_per_connection "$C_CONN")
c_kb=$(calc "$c_kib * 1.024")
c_pool_kib=$(value kib_per_session "${C_SVC[pool]}")
d_lists=$(value lists_per_s "$D_SVC"); d_bytes=$(value bytes_per_list "$D_SVC")
d_cpu=$(value server_cpu_ms_per_list "$D_SVC"); d_dbcpu=$(value db_cpu_ms_per_list "$D_SVC")
d_ratio=$(calc "($d_dbcpu > 0 ? $d_cpu / $d_dbcpu : 0)" 2)
a_cpu=$(calc "1000 * $(sum server_cpu_s "${A_SVC[@]}") / $(sum requests "${A_SVC[@]}")" 2)
a_dbcpu=$(calc "1000 * $(sum cpu_s "${A_DB[@]}") / $(sum requests "${A_DB[@]}")" 2)
b_cpu=$(median server_cpu_s "${B_SVC[@]}"); b_dbcpu=$(median cpu_s "${B_DB[@]}")
verdict() { awk "BEGIN { exit !($1) }" && echo "met" || echo "MISSED"; }

say "figures ($(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), load before the run: $LOAD, now: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-42s %15s %15s %10s  %s\n' "figure" "service" "database" "overhead" "goal"
printf '%-42s %11s r/s %11s r/s %9s%%  <= 15%%: %s\n' "(a) customer pages of $PAGE, $DEVICES devices" \
  "$(calc "$a_svc")" "$(calc "$a_db")" "$a_over" "$(verdict "$a_over <= 15")"
printf '%-42s %12s ms %12s ms %9s%%  <= 20%%: %s\n' "(b) inventory upload, $RECORDS records" \
  "$(calc "$b_svc")" "$(calc "$b_db")" "$b_over" "$(verdict "$b_over <= 20")"
printf '%-42s %11s KiB %15s %10s  <= 200 KB: %s\n' "(c) server RSS per idle session, session mode" "$(calc "$c_kib")" "" \
  "$(calc "$c_kb") KB" "$(verdict "$c_kb <= 200")"
printf '%-42s %11s KiB %15s %10s  <= 8 KiB: %s\n' "(c) server RSS per idle session, pool mode" "$(calc "$c_pool_kib")" "" \
  "" "$(verdict "$c_pool_kib <= 8")"
printf '%-42s %9s ms CPU %9s ms CPU %9s x  <= 1.0 x: %s\n' "(d) whole list, $DEVICES devices, per list" \
  "$(calc "$d_cpu")" "$(calc "$d_dbcpu")" "$d_ratio" "$(verdict "$d_ratio > 0 && $d_ratio <= 1.0")"
printf '%-42s %12s ms %12s ms %9s x  <= 1.3 x: %s\n' "(e) RetornaSelect, 10,000 rows, db+encode" \
  "$(calc "$e_db + $e_enc")" "$(calc "$e_db + $e_zlib")" "$(calc "($e_db + $e_enc) / ($e_db + $e_zlib)" 2)" \
  "$(verdict "($e_db + $e_enc) <= 1.3 * ($e_db + $e_zlib)")"
printf '%-42s %12s ms %12s ms %9s%%\n' "(a1) the same, 1 device: latency p50" \
  "$(calc "$(value p50_ms "$A1_SVC")" 2)" "$(calc "$(value p50_ms "$A1_DB")" 2)" \
  "$(calc "($(value p50_ms "$A1_SVC") / $(value p50_ms "$A1_DB") - 1) * 100")"
echo "    (a) totals over $ROUNDS rounds; (b) medians of $UPLOAD_ROUNDS uploads per side"
echo "    (a) CPU per request: server $a_cpu ms, direct program $a_dbcpu ms (the database's own processes not counted)"
echo "    (b) CPU per upload: server $(calc "$b_cpu" 2) s, direct program $(calc "$b_dbcpu" 2) s"
echo "    (c) of which one database connection on the client side: $(calc "$c_conn") KiB"
echo "    (e) service side: the statement and the reply's encoding in one process (no HTTP); database side: the statement and zlib"
echo "    (d) $(calc "$d_lists" 2) lists/s, $(calc "$d_bytes / 1048576" 2) MiB per list; the database's CPU is its processes' (all of them)"
