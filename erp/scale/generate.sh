#!/usr/bin/env bash
# Loads the benchmark data at scale (erp/scale/generate.sql) into a running stand-in ERP.
#
#   erp/scale/generate.sh [customers=50000] [operators=16] [products=20000] [items=10000]
#
# The stand-in is chosen as scripts/erp-standin chooses it (ERP_HOME, ERP_PORT, ...), so a
# separate benchmark cluster is reached by exporting the same variables as for starting it.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
vars=()
for kv in "$@"; do
  # Only whole numbers: psql splices the values into the SQL text.
  if [[ "$kv" =~ ^(customers|operators|products|items)=[1-9][0-9]{0,6}$ ]]; then
    vars+=(-v "$kv")
  else
    echo "generate.sh: bad argument $kv (customers=N operators=N products=N items=N)" >&2
    exit 2
  fi
done
start=$(date +%s%N)
"$ROOT/scripts/erp-standin" psql -q "${vars[@]}" -f "$ROOT/erp/scale/generate.sql"
echo "generate.sh: loaded in $(( ($(date +%s%N) - start) / 1000000 )) ms" >&2
