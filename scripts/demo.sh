#!/usr/bin/env bash
# The demo: installs what is missing, builds the server, starts the stand-in ERP, writes a plain
# configuration file into ./demo when there is none, and runs the server in the foreground on
# port 8211 (DEMO_PORT overrides; the TCP transport takes the next port). Ctrl-C stops the server,
# and the stand-in ERP too when this script started it.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/deps.sh
BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target syncservice demo_pictures

STANDIN="$ROOT/scripts/erp-standin"
if ! "$STANDIN" status >/dev/null 2>&1; then
  trap '"$STANDIN" stop' EXIT
fi
"$STANDIN" start
eval "$("$STANDIN" env)"

PORT=${DEMO_PORT:-8211}
mkdir -p demo
if [ ! -f demo/Pexallk32.dll ]; then
  # Written by hand as an installer would; the server enciphers the CONEXAO section at its first start.
  (
    umask 077
    printf '[CONEXAO]\r\nUSUARIO=%s\r\nPASS=%s\r\nSERVER=%s\r\n\r\n[SINCRONISMO]\r\nPORTA_SINCRONISMO=%s\r\n' \
      "$SYNCSERVICE_TEST_USER" "$SYNCSERVICE_TEST_PASSWORD" "$SYNCSERVICE_TEST_DATABASE" "$PORT" \
      > demo/Pexallk32.dll
  )
fi

# The ERP's picture share (\\srv\imagens in the demo data) is a local folder of generated pictures.
if [ ! -d demo/imagens/produtos ]; then
  "$BUILD/app/demo_pictures" demo/imagens
fi

echo "syncservice: serving the demo ERP from $ROOT/demo (port in demo/Pexallk32.dll, log in demo/LOG); Ctrl-C stops it"
"$BUILD/app/syncservice" --base-dir demo --path-map "\\\\srv\\imagens=$ROOT/demo/imagens"
