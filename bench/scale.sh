#!/usr/bin/env bash
# Scaling figures, side by side in one run, on a stand-in ERP of its own loaded at scale
# (erp/scale: 50,000 customers over 16 operators, an open inventory of 10,000 items):
#
#   (p) DEVICES devices (1,000) cycling through downloads (the customer count, then every page of
#       100) and uploads (UPLOAD items of the inventory), one instance:
#       session mode (one database connection per session) against pool mode (pool-size POOL)
#   (l) the same load on two instances behind HAProxy (scripts/cluster) against one instance,
#       both in pool mode; and the balancer's added latency per request (one device, pages of
#       100, through the balancer against straight to the instance)
#
# Every run reports requests/s, errors, latency and the most database connections seen
# (pg_stat_activity) while it ran. The machine is shared: the figures line says how loaded it was.
#
# Environment: SCALE_DEVICES (1000), SCALE_DURATION seconds per run (30), SCALE_POOL (32),
# SCALE_UPLOAD items per upload (10), SCALE_PORT balancer port (8400; instances on the next even
# ports), SCALE_ERP_PORT (54349), SCALE_BUILD build folder (build-bench), SCALE_KEEP=1 leaves the
# stand-in running.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

DEVICES=${SCALE_DEVICES:-1000}
DURATION=${SCALE_DURATION:-30}
POOL=${SCALE_POOL:-32}
UPLOAD=${SCALE_UPLOAD:-10}
BUILD=${SCALE_BUILD:-build-bench}
export CLUSTER_PORT=${SCALE_PORT:-8400}
export CLUSTER_DIR=$ROOT/.erp/scale-cluster
OPERATOR=1001 OPERATORS=16 INVENTORY=900001

say() { printf '\n== %s\n' "$*"; }

if [ "${SCALE_SKIP_BUILD:-0}" != 1 ]; then
  bash scripts/deps.sh
  say "build ($BUILD)"
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target syncservice device_sim
fi
SIM=$BUILD/bench/sim/device_sim
export SYNCSERVICE=$ROOT/$BUILD/app/syncservice

export ERP_HOME=$ROOT/.erp/scale
export ERP_PORT=${SCALE_ERP_PORT:-54349}
STANDIN=$ROOT/scripts/erp-standin
cleanup() {
  scripts/cluster stop >/dev/null 2>&1 || true
  [ "${SCALE_KEEP:-0}" = 1 ] || "$STANDIN" stop >/dev/null 2>&1 || true
}
trap cleanup EXIT

# The stand-in reloads erp/*.sql when they changed, which drops the data at scale: look for it.
if "$STANDIN" start >/dev/null 2>&1 &&
   [ "$("$STANDIN" psql -At -c "SELECT COUNT(*) FROM INVENTARIO_ESTOQUE WHERE NR_INVENTARIO = $INVENTORY" 2>/dev/null)" = 1 ]; then
  say "stand-in ERP at scale (kept from an earlier run: $ERP_HOME, port $ERP_PORT)"
else
  say "stand-in ERP at scale (fresh cluster in $ERP_HOME, port $ERP_PORT)"
  "$STANDIN" reset
  erp/scale/generate.sh
fi
eval "$("$STANDIN" env)"

value() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2" | head -n1; }
calc() { awk "BEGIN { printf \"%.${2:-1}f\", $1 }"; }
connections() {
  "$STANDIN" psql -At -c "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()"
}

# run PORT DEVICES [sim options...]: the simulator against PORT; keeps its RESULT line in $OUT and
# the most database connections seen meanwhile in $MOST.
run() {
  local port=$1 devices=$2
  shift 2
  local samples=$CLUSTER_DIR/connections.txt
  : >"$samples"
  ( while :; do connections >>"$samples" 2>/dev/null || true; sleep 1; done ) &
  local sampler=$!
  local out
  # A run with errors still reports its figures (errors are one of them).
  out=$("$SIM" --host 127.0.0.1 --port "$port" --devices "$devices" "$@" 2>&1) || true
  kill "$sampler" 2>/dev/null || true
  wait "$sampler" 2>/dev/null || true
  grep -v '^RESULT ' <<<"$out" | sed 's/^/   /'
  OUT=$(grep '^RESULT ' <<<"$out" | tail -n1) || { echo "scale: the simulator gave no figures" >&2; exit 1; }
  MOST=$(sort -n "$samples" | tail -n1)
}
CYCLE=(--mode cycle --duration "$DURATION" --method GetJSONListaCliente --page 100 --operator "$OPERATOR"
       --operators "$OPERATORS" --upload-records "$UPLOAD" --inventory "$INVENTORY")
INSTANCE1=$((CLUSTER_PORT + 2))
# The simulated devices all come from one address: no per-address limit on new sessions.
COMMON="--max-sessions $((DEVICES + 200)) --workers 32 --session-rate-per-address 0"
LOAD=$(cut -d' ' -f1-3 /proc/loadavg)

say "(p) $DEVICES devices, session mode, one instance"
CLUSTER_ARGS="$COMMON --db-connections session" scripts/cluster start 1
run "$INSTANCE1" "$DEVICES" "${CYCLE[@]}"
P_SESSION=$OUT; P_SESSION_DB=$MOST
scripts/cluster stop

say "(p) $DEVICES devices, pool mode (pool-size $POOL), one instance"
CLUSTER_ARGS="$COMMON --db-connections pool --pool-size $POOL" scripts/cluster start 1
run "$INSTANCE1" "$DEVICES" "${CYCLE[@]}"
P_POOL=$OUT; P_POOL_DB=$MOST
say "(l) balancer latency: 1 device, pages of 100, straight to the instance, then through the balancer"
DL=(--mode download --duration "$((DURATION / 2 > 5 ? DURATION / 2 : 5))" --method GetJSONListaCliente --page 100
    --operator "$OPERATOR" --operators "$OPERATORS")
run "$INSTANCE1" 1 "${DL[@]}"
L_DIRECT=$OUT
run "$CLUSTER_PORT" 1 "${DL[@]}"
L_BALANCED=$OUT
scripts/cluster stop

say "(l) $DEVICES devices, two instances (pool-size $POOL each) behind the balancer"
CLUSTER_ARGS="$COMMON --db-connections pool --pool-size $POOL" scripts/cluster start 2
run "$CLUSTER_PORT" "$DEVICES" "${CYCLE[@]}"
L_TWO=$OUT; L_TWO_DB=$MOST
scripts/cluster stop

say "figures ($(nproc) cores, load before the run: $LOAD, now: $(cut -d' ' -f1-3 /proc/loadavg); the machine is shared)"
line() {  # label RESULT db-connections
  printf '%-44s %9s r/s  errors %-6s p50 %8s ms  p99 %8s ms  db connections %s\n' "$1" \
    "$(value rps "$2")" "$(value errors "$2")" "$(value p50_ms "$2")" "$(value p99_ms "$2")" "${3:--}"
}
line "(p) session mode, $DEVICES devices" "$P_SESSION" "$P_SESSION_DB"
line "(p) pool mode, pool-size $POOL" "$P_POOL" "$P_POOL_DB"
line "(l) two instances behind the balancer" "$L_TWO" "$L_TWO_DB"
line "(l) 1 device, straight to the instance" "$L_DIRECT"
line "(l) 1 device, through the balancer" "$L_BALANCED"
echo "    pool / session throughput: $(calc "$(value rps "$P_POOL") / $(value rps "$P_SESSION")" 3) (goal >= 0.9)"
echo "    two instances / one instance: $(calc "$(value rps "$L_TWO") / $(value rps "$P_POOL")" 3)"
echo "    balancer's added latency per request (p50): $(calc "$(value p50_ms "$L_BALANCED") - $(value p50_ms "$L_DIRECT")" 3) ms"
