#!/usr/bin/env bash
# The Windows build, tested under Wine (run by scripts/test.sh after the Linux tests, with the
# stand-in ERP running and its environment set): cross-builds the dependencies (kept between runs,
# scripts/windows-deps.sh) and the server into build-win/, then in a Wine prefix of its own
# (build-win/wine) runs syncservice.exe against the stand-in through Wine's odbc32, which hands
# the calls to the host's unixODBC and psqlODBC (ODBCSYSINI):
#   0. the platform layer's own tests (tests/unit/platform), cross-built;
#   1. without a switch, outside the service control manager: refused with the dispatcher's error;
#   2. /CONSOLE: a configuration file enciphered by the Linux build starts it; a download with
#      nested rows, a RetornaSelect and a GerarPDF answer as the Linux build's do; it logs in LOG\
#      and stops on Ctrl-C; the Linux build reads the file back;
#   3. /INSTALL, `sc query`, the description value, `net start` (it serves), `net stop` (the port
#      closes), /UNINSTALL (`sc query` no longer finds it).
# Every step fails loudly: the first failure ends the script with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}
PORT=${WIN_TEST_PORT:-8421}
: "${SYNCSERVICE_TEST_USER:?the stand-in ERP environment is missing: eval \"\$(scripts/erp-standin env)\"}"

bash scripts/windows-deps.sh
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYNC_WERROR=ON >/dev/null
cmake --build build-win -j "$JOBS" --target syncservice unit_platform
[ -x build/app/syncservice ] || cmake --build build -j "$JOBS" --target syncservice

export WINEPREFIX="$ROOT/build-win/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINE=$(command -v wine64 || command -v wine)
[ -x /usr/lib/wine/wine64 ] && WINE=/usr/lib/wine/wine64
wineserver -k 2>/dev/null || true  # a server of an earlier run would keep its environment
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$WINE" wineboot --init >/dev/null 2>&1
  wineserver -w
fi

# One Wine session for the whole run: a new session would start the control manager again, which
# starts an installed automatic service by itself, as Windows does at boot.
wineserver -p
fail() { echo "windows-test: FAILED: $*" >&2; exit 1; }
step() { echo "windows-test: $*"; }
wine_() { "$WINE" "$@" 2>/dev/null; }
waitPort() {  # port, seconds: true once something answers /health
  local i
  for ((i = 0; i < $2 * 5; i++)); do
    curl -sf -o /dev/null "http://127.0.0.1:$1/health" && return 0
    sleep 0.2
  done
  return 1
}
portClosed() {
  local i
  for ((i = 0; i < $2 * 5; i++)); do
    curl -s -o /dev/null "http://127.0.0.1:$1/health" || return 0
    sleep 0.2
  done
  return 1
}
customers() { curl -sf --max-time 60 "http://127.0.0.1:$1/datasnap/rest/TServerMethods1/GetJSONListaCliente/x/1/I/1/10"; }

TRIAL="$ROOT/build-win/trial"
cleanup() {
  [ -n "${LINUX_PID:-}" ] && kill "$LINUX_PID" 2>/dev/null || true
  wine_ "$TRIAL/syncservice.exe" /UNINSTALL /SILENT >/dev/null 2>&1 || true
  [ -n "${CONSOLE_PID:-}" ] && kill "$CONSOLE_PID" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT
rm -rf "$TRIAL"
mkdir -p "$TRIAL"
cp build-win/app/syncservice.exe "$TRIAL/"
# The proposal's fonts beside the executable, as the zip ships them (fonts-dir on Windows).
mkdir -p "$TRIAL/fonts"
cp /usr/share/fonts/truetype/liberation/LiberationSans-{Regular,Bold}.ttf \
  /usr/share/fonts/truetype/crosextra/Carlito-{Regular,Bold}.ttf "$TRIAL/fonts/"

step "0. the platform layer's tests"
"$WINE" build-win/tests/unit/platform/unit_platform.exe || fail "unit_platform.exe under Wine"

step "1. no switch outside the service control manager"
set +e
out=$("$WINE" "$TRIAL/syncservice.exe" 2>&1)
rc=$?
set -e
[ "$rc" -ne 0 ] || fail "syncservice.exe without a switch served outside the service control manager"
grep -q "1063" <<<"$out" || fail "no dispatcher error (1063) in: $out"

step "2. /CONSOLE with a configuration file enciphered by the Linux build, answering as the Linux build does"
LPORT=$((PORT + 10))
LINUX_BASE="$ROOT/build-win/linux-base"
rm -rf "$LINUX_BASE" && mkdir -p "$LINUX_BASE"
printf '[CONEXAO]\r\nUSUARIO=%s\r\nPASS=%s\r\nSERVER=%s\r\n\r\n[SINCRONISMO]\r\nPORTA_SINCRONISMO=%s\r\n' \
  "$SYNCSERVICE_TEST_USER" "$SYNCSERVICE_TEST_PASSWORD" "$SYNCSERVICE_TEST_DATABASE" "$LPORT" >"$LINUX_BASE/Pexallk32.dll"
# The Linux build enciphers the file at its first start and serves beside the Windows build.
build/app/syncservice --base-dir "$LINUX_BASE" --system-dir "$LINUX_BASE/none" </dev/null >"$LINUX_BASE/out" 2>&1 &
LINUX_PID=$!
waitPort "$LPORT" 30 || fail "the Linux build did not start on port $LPORT: $(cat "$LINUX_BASE/out")"
grep -q "CONEXAO\]" "$LINUX_BASE/Pexallk32.dll" && fail "the Linux build left the connection section plain"
# The same enciphered file, only its (plain) port changed.
sed "s/^PORTA_SINCRONISMO=.*/PORTA_SINCRONISMO=$PORT\r/" "$LINUX_BASE/Pexallk32.dll" >"$TRIAL/Pexallk32.dll"

"$WINE" "$TRIAL/syncservice.exe" /CONSOLE </dev/null >"$TRIAL/console.out" 2>&1 &
CONSOLE_PID=$!
waitPort "$PORT" 60 || fail "syncservice.exe /CONSOLE did not serve on $PORT: $(cat "$TRIAL/console.out")"
# A download with nested rows (customers with addresses and contacts), a RetornaSelect (zlib and
# Base64 of a dataset) and a GerarPDF (cairo and FreeType): the same answers from both builds.
call() { curl -sf --max-time 60 "http://127.0.0.1:$1/datasnap/rest/TServerMethods1/$2"; }
pdfText() { node -e 'const j = JSON.parse(require("fs").readFileSync(0)); process.stdout.write(Buffer.from(j.result[1]))' |
  pdftotext -layout - -; }
for c in "GetJSONListaCliente/x/1/I/1/10" "RetornaSelect/PARAMETRO_VL_COUVERT/////"; do
  win=$(call "$PORT" "$c") || fail "$c failed under Wine"
  lin=$(call "$LPORT" "$c") || fail "$c failed on Linux"
  [ "$win" = "$lin" ] || fail "$c answers differently: Windows ${win:0:300} / Linux ${lin:0:300}"
done
call "$PORT" "GetJSONListaCliente/x/1/I/1/10" | grep -q '"FEnderecoCliente":\[{' ||
  fail "the customers came without their nested addresses"
winPdf=$(call "$PORT" "GerarPDF/C/37004//demo" | pdfText) || fail "GerarPDF failed under Wine"
linPdf=$(call "$LPORT" "GerarPDF/C/37004//demo" | pdfText) || fail "GerarPDF failed on Linux"
# pdftotext -layout spaces the columns as they stand on the page.
grep -qE "Valor total: +1\.305,66" <<<"$winPdf" || fail "the proposal from Windows lacks its total: ${winPdf:0:500}"
# The footer's print time is each build's own clock: the two calls may straddle a second.
printed='s#[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}#(printed)#g'
winPdf=$(sed -E "$printed" <<<"$winPdf")
linPdf=$(sed -E "$printed" <<<"$linPdf")
[ "$winPdf" = "$linPdf" ] || fail "the proposal's text differs: $(diff <(echo "$winPdf") <(echo "$linPdf") | head -20)"
kill -TERM "$LINUX_PID" && wait "$LINUX_PID" || true
ls "$TRIAL"/LOG/Log_*.txt >/dev/null 2>&1 || fail "no monthly log in $TRIAL/LOG"
grep -q "Conexão realizada com sucesso" "$TRIAL"/LOG/Log_*.txt || fail "the log lacks the connection line"
# Ctrl-C: Wine turns SIGINT into the console's CTRL_C_EVENT.
kill -INT "$CONSOLE_PID"
for ((i = 0; i < 150; i++)); do kill -0 "$CONSOLE_PID" 2>/dev/null || break; sleep 0.2; done
kill -0 "$CONSOLE_PID" 2>/dev/null && fail "syncservice.exe did not stop on Ctrl-C"
CONSOLE_PID=
portClosed "$PORT" 10 || fail "the port stayed open after Ctrl-C"
# And the other way round: the Linux build reads what the Windows build wrote.
check=$(build/app/syncservice --check-config --base-dir "$TRIAL" --system-dir "$TRIAL/none" 2>&1) ||
  fail "the Linux build does not accept the file of the Windows build: $check"
grep -q "connection values: enciphered" <<<"$check" || fail "unexpected check: $check"

step "3. /INSTALL, start and stop through the service control manager, /UNINSTALL"
wine_ "$TRIAL/syncservice.exe" /INSTALL /SILENT --db-dialect postgresql \
  --odbc-driver "$SYNCSERVICE_ODBC_DRIVER" --odbc-extra "$SYNCSERVICE_ODBC_EXTRA" >/dev/null ||
  fail "/INSTALL failed"
query=$(wine_ sc query SyncService_Castelora) || fail "sc query does not find the service"
grep -qi "SyncService_Castelora" <<<"$query" || fail "sc query: $query"
key='HKLM\System\CurrentControlSet\Services\SyncService_Castelora'
wine_ reg query "$key" /v DisplayName | grep -q "SYNC Mobile Castelora" || fail "display name not registered"
wine_ reg query "$key" /v Description | grep -q "SYNC - ORLA Mobile - Castelora" || fail "description not written"
wine_ reg query "$key" /v Start | grep -qi "0x2" || fail "start type is not automatic"
wine_ net start SyncService_Castelora >/dev/null || fail "net start failed"
waitPort "$PORT" 60 || fail "the service did not serve on $PORT"
customers "$PORT" | grep -q '"FCd_Cliente"' || fail "the service's customer list is empty"
wine_ net stop SyncService_Castelora >/dev/null || fail "net stop failed"
portClosed "$PORT" 40 || fail "the port stayed open after net stop"
wine_ "$TRIAL/syncservice.exe" /UNINSTALL /SILENT >/dev/null || fail "/UNINSTALL failed"
wine_ sc query SyncService_Castelora | grep -qi "RUNNING\|STOPPED" && fail "sc query still finds the service"
step "passed"
