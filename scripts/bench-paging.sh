#!/usr/bin/env bash
# Paged downloads with and without snapshots, side by side in one run: builds the server and the
# bench programs, starts a stand-in ERP of its own at scale (erp/scale: 16 operators with 3,125
# customers each plus the final consumer, 20,000 products), starts three servers on it and prints
#
#   (p1) the database's time for one device downloading a whole list in pages of 100 (a count,
#        then every page), beside the database's time for one run of the list's statement, and
#        for one run of it and of each nested statement for the whole list (the customers'
#        addresses and contacts): the customer list of one operator (3,126 rows) and the product
#        list (20,000 rows, no nested lists);
#   (p2) requests per second of 16 devices downloading those lists;
#   (p3) the memory the snapshots of the 16 devices took on the server, per device.
#
# The servers: "snapshots" (the default settings), "frame" (download-snapshots off and no
# prepared statements kept: the frame as it was) and "frame+prepared" (snapshots off, prepared
# statements kept). The database's time is its own measure, pg_stat_database.active_time of the
# benchmark's database (every session's time spent running statements), read before and after.
#
# Settings (environment): BENCH_DURATION seconds per (p2) run (20), BENCH_DEVICES (16),
# BENCH_PORT first server port (8321; the servers take it, +2 and +4), BENCH_ERP_PORT stand-in port
# (54349), BENCH_BUILD build folder (build-bench), BENCH_BIN a folder holding syncservice,
# device_sim and db_direct built already (no build then), BENCH_KEEP=1 leaves servers and
# stand-in running.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

DURATION=${BENCH_DURATION:-20}
DEVICES=${BENCH_DEVICES:-16}
PORT=${BENCH_PORT:-8321}
BUILD=${BENCH_BUILD:-build-bench}
PAGE=100
OPERATOR=1001
OPERATORS=16

say() { printf '\n== %s\n' "$*"; }

if [ -n "${BENCH_BIN:-}" ]; then
  # Binaries built already (syncservice, device_sim, db_direct in one folder).
  SERVER=$BENCH_BIN/syncservice SIM=$BENCH_BIN/device_sim DIRECT=$BENCH_BIN/db_direct
else
  bash scripts/deps.sh
  say "build ($BUILD)"
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target syncservice device_sim db_direct
  SERVER=$BUILD/app/syncservice SIM=$BUILD/bench/sim/device_sim DIRECT=$BUILD/bench/sim/db_direct
fi

export ERP_HOME=$ROOT/.erp/bench-paging
export ERP_PORT=${BENCH_ERP_PORT:-54349}
STANDIN=$ROOT/scripts/erp-standin
PIDS=()
cleanup() {
  if [ "${BENCH_KEEP:-0}" = 1 ]; then
    echo "bench: left running: servers ${PIDS[*]:-none}, stand-in in $ERP_HOME (port $ERP_PORT)"
    return
  fi
  for pid in "${PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  "$STANDIN" stop >/dev/null 2>&1 || true
}
trap cleanup EXIT

say "stand-in ERP at scale (fresh cluster in $ERP_HOME, port $ERP_PORT)"
"$STANDIN" reset
erp/scale/generate.sh
# The operators sell every product group from the load stock.
"$STANDIN" psql -q -c "UPDATE OPERADOR SET CD_ESTOQUE = 9000 WHERE CD_OPERADOR BETWEEN 1001 AND 1016;
  INSERT INTO GRUPO_MOBILE (CD_GRUPO, CD_OPERADOR)
  SELECT 9000 + g, 1000 + o FROM generate_series(1, 50) g, generate_series(1, 16) o;
  ANALYZE GRUPO_MOBILE; ANALYZE OPERADOR" >/dev/null
eval "$("$STANDIN" env)"

# start_server NAME PORT settings...: a server of its own base folder; its pid goes to PIDS.
start_server() {
  local name=$1 port=$2
  shift 2
  local base=$ERP_HOME/server-$name
  rm -rf "$base"
  mkdir -p "$base"
  (
    umask 077
    printf '[CONEXAO]\r\nUSUARIO=%s\r\nPASS=%s\r\nSERVER=%s\r\n\r\n[SINCRONISMO]\r\nPORTA_SINCRONISMO=%s\r\n' \
      "$SYNCSERVICE_TEST_USER" "$SYNCSERVICE_TEST_PASSWORD" "$SYNCSERVICE_TEST_DATABASE" "$port" >"$base/Pexallk32.dll"
  )
  "$SERVER" --base-dir "$base" --download-log-quiet true --tcp-port $((port + 1)) "$@" \
    >>"$base/console.log" 2>&1 </dev/null &
  PIDS+=($!)
  for _ in $(seq 1 100); do
    if curl -fs "http://127.0.0.1:$port/health" >/dev/null 2>&1; then return 0; fi
    sleep 0.2
  done
  cat "$base/console.log" >&2
  echo "bench: server $name did not start" >&2
  exit 1
}
NAMES=(snapshots frame frame+prepared)
PORTS=("$PORT" $((PORT + 2)) $((PORT + 4)))
say "servers: ${NAMES[0]} on ${PORTS[0]}, ${NAMES[1]} on ${PORTS[1]}, ${NAMES[2]} on ${PORTS[2]}"
start_server snapshots "${PORTS[0]}" --download-snapshot-idle-ms 3600000
start_server frame "${PORTS[1]}" --download-snapshots false --statement-cache 0
start_server frame-prepared "${PORTS[2]}" --download-snapshots false

value() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2" | head -n1; }
calc() { awk "BEGIN { printf \"%.${2:-1}f\", $1 }"; }
result_of() { grep '^RESULT ' <<<"$1" | tail -n1; }
run() {  # run command...: shows its output, keeps its RESULT line in $OUT
  local out
  out=$("$@" 2>&1) || { echo "$out"; echo "bench: $1 failed" >&2; exit 1; }
  grep -v '^RESULT ' <<<"$out" | sed 's/^/   /'
  OUT=$(result_of "$out")
}
# The database's time running statements so far, in ms. Sessions report it when they go idle, at
# most every 10 s: wait for that first.
db_ms() {
  sleep 11
  "$STANDIN" psql -qtA -c "SELECT active_time FROM pg_stat_database WHERE datname = current_database()"
}
LOAD=$(cut -d' ' -f1-3 /proc/loadavg)

declare -A METHOD=([clientes]=GetJSONListaCliente [produtos]=GetJSONListaProduto)
declare -A ONE ALL PASS RPS KIB ROWS

say "warm-up (each list once through each server and directly)"
for list in clientes produtos; do
  run "$DIRECT" --figure statement --list "$list" --operator "$OPERATOR"
  for i in 0 1 2; do
    run "$SIM" --port "${PORTS[$i]}" --mode download --devices 1 --passes 1 --duration 600 \
      --method "${METHOD[$list]}" --operator "$OPERATOR" --page "$PAGE"
  done
done

for list in clientes produtos; do
  say "(p1) $list: database time of one run of the statement (median of 3)"
  runs=()
  for r in 1 2 3; do
    before=$(db_ms)
    run "$DIRECT" --figure statement --list "$list" --operator "$OPERATOR"
    ROWS[$list]=$(value rows "$OUT")
    runs+=("$(calc "$(db_ms) - $before" 3)")
  done
  ONE[$list]=$(printf '%s\n' "${runs[@]}" | sort -g | sed -n 2p)
  echo "   one run: ${runs[*]} ms"
  ALL[$list]=${ONE[$list]}
  if [ "$list" = clientes ]; then
    say "(p1) $list: database time of one run of the statement and of each nested statement (median of 3)"
    runs=()
    for r in 1 2 3; do
      before=$(db_ms)
      run "$DIRECT" --figure statement --list "$list" --operator "$OPERATOR" --nested yes
      runs+=("$(calc "$(db_ms) - $before" 3)")
    done
    ALL[$list]=$(printf '%s\n' "${runs[@]}" | sort -g | sed -n 2p)
    echo "   one run with the nested lists: ${runs[*]} ms"
  fi
  for i in 0 1 2; do
    say "(p1) $list: one device, a count and every page of $PAGE, server ${NAMES[$i]}"
    before=$(db_ms)
    run "$SIM" --port "${PORTS[$i]}" --mode download --devices 1 --passes 1 --duration 600 \
      --method "${METHOD[$list]}" --operator "$OPERATOR" --page "$PAGE"
    PASS[$list,$i]=$(calc "$(db_ms) - $before" 3)
    echo "   database time: ${PASS[$list,$i]} ms"
  done
  for i in 0 1 2; do
    say "(p2) $list: $DEVICES devices, ${DURATION} s, server ${NAMES[$i]}"
    run "$SIM" --port "${PORTS[$i]}" --pid "${PIDS[$i]}" --mode download --devices "$DEVICES" --duration "$DURATION" \
      --method "${METHOD[$list]}" --operator "$OPERATOR" --operators "$OPERATORS" --page "$PAGE"
    RPS[$list,$i]=$(value rps "$OUT")
    KIB[$list,$i]=$(value snapshot_kib "$OUT")
  done
done

say "figures ($(nproc) cores, load before the run: $LOAD, now: $(cut -d' ' -f1-3 /proc/loadavg); the machine is shared)"
printf '%-44s %14s %14s %14s\n' "figure" "${NAMES[0]}" "${NAMES[1]}" "${NAMES[2]}"
for list in clientes produtos; do
  one=${ONE[$list]}
  printf '%-44s %14s %14s %14s\n' "(p1) $list (${ROWS[$list]} rows): db ms / one run" \
    "$(calc "${PASS[$list,0]}") / $(calc "$one")" "$(calc "${PASS[$list,1]}")" "$(calc "${PASS[$list,2]}")"
  printf '%-44s %14s %14s %14s\n' "     ratio to one run of the list statement" \
    "$(calc "${PASS[$list,0]} / $one" 2)" "$(calc "${PASS[$list,1]} / $one" 2)" "$(calc "${PASS[$list,2]} / $one" 2)"
  all=${ALL[$list]}
  printf '%-44s %14s %14s %14s\n' "     one run, list + each nested: ms" "$(calc "$all")" "" ""
  printf '%-44s %14s %14s %14s\n' "     ratio to that (goal <= 1.3)" \
    "$(calc "${PASS[$list,0]} / $all" 2)" "$(calc "${PASS[$list,1]} / $all" 2)" "$(calc "${PASS[$list,2]} / $all" 2)"
  printf '%-44s %14s %14s %14s\n' "(p2) $list: requests/s, $DEVICES devices" \
    "${RPS[$list,0]}" "${RPS[$list,1]}" "${RPS[$list,2]}"
  printf '%-44s %14s\n' "(p3) $list: snapshot KiB per device" "$(calc "${KIB[$list,0]} / $DEVICES")"
done
