#!/usr/bin/env bash
# Packs the Windows build into a zip an administrator copies to the server:
#
#   syncservice-<version>-win64/
#     syncservice.exe     the server (cross-built into build-win/ with cmake/mingw-w64.cmake)
#     *.dll               whatever MinGW library the executable imports (none when it is linked
#                         statically, as the Windows build is)
#     fonts/              Liberation Sans and Carlito, with their licences (the proposal PDF)
#     Pexallk32.dll       the commented example configuration
#     LEIAME.txt          the three steps of an installation
#
# Usage: scripts/package-windows.sh [build folder, default build-win]; writes
# <build folder>/syncservice-<version>-win64.zip and prints its path.
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build-win}" && pwd)"
PREFIX="${SYNCSERVICE_WIN_DEPS:-$HOME/.cache/syncservice/win64-deps}"
HOST=x86_64-w64-mingw32
EXE="$BUILD/app/syncservice.exe"
[ -f "$EXE" ] || { echo "package-windows: $EXE not built" >&2; exit 1; }

need=()
command -v zip >/dev/null || need+=(zip)
command -v $HOST-objdump >/dev/null || need+=(binutils-mingw-w64-x86-64)
[ -f /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf ] || need+=(fonts-liberation)
[ -f /usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf ] || need+=(fonts-crosextra-carlito)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

VERSION=$(sed -n 's/^project(syncservice VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
NAME="syncservice-$VERSION-win64"
STAGE="$BUILD/package/$NAME"
rm -rf "$BUILD/package" && mkdir -p "$STAGE/fonts"

cp "$EXE" "$STAGE/"
# The build keeps its debugging information (about 200 MB); the package carries the program only.
x86_64-w64-mingw32-strip --strip-debug "$STAGE/syncservice.exe"

# DLLs: the ones the executable imports that come with MinGW or the dependency prefix (the
# rest belong to Windows), and in turn theirs.
search=("$PREFIX/bin" /usr/$HOST/lib /usr/lib/gcc/$HOST/*-posix)
imports() { $HOST-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
queue=("$STAGE/syncservice.exe")
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}; queue=("${queue[@]:1}")
  for dll in $(imports "$file"); do
    [ -f "$STAGE/$dll" ] && continue
    for dir in "${search[@]}"; do
      found=$(find "$dir" -maxdepth 1 -iname "$dll" 2>/dev/null | head -1)
      if [ -n "$found" ]; then
        cp "$found" "$STAGE/"
        queue+=("$STAGE/$(basename "$found")")
        break
      fi
    done
  done
done

# The fonts the proposal is printed with (fonts-dir defaults to this folder on Windows), and
# their licences.
cp /usr/share/fonts/truetype/liberation/LiberationSans-{Regular,Bold}.ttf \
   /usr/share/fonts/truetype/crosextra/Carlito-{Regular,Bold}.ttf "$STAGE/fonts/"
cp /usr/share/doc/fonts-liberation/copyright "$STAGE/fonts/LiberationSans-copyright.txt"
cp /usr/share/doc/fonts-crosextra-carlito/copyright "$STAGE/fonts/Carlito-copyright.txt"

# Text files with Windows line ends, so Notepad shows their lines.
crlf() { sed 's/\r*$/\r/'; }

# The example configuration: the Debian package's keys, with comments for a Windows server.
{
  cat <<'EOF'
; syncservice: the ERP database this server connects to.
;
; Write the database user, its password and the Oracle net service name (the TNS name, read from
; tnsnames.ora in this folder, or an EZConnect "host:port/service") in place of ALTERAR. Check the
; file with:
;     syncservice.exe --check-config
; On its first start the service enciphers the three values in place: the section CONEXAO below
; is replaced by an enciphered section. To change them later, write a new plain CONEXAO section;
; the next start enciphers it again.
EOF
  sed -n '/^\[CONEXAO\]/,$p' "$ROOT/packaging/Pexallk32.dll"
} | crlf >"$STAGE/Pexallk32.dll"

crlf >"$STAGE/LEIAME.txt" <<EOF
syncservice $VERSION para Windows (64 bits)

1. Copie esta pasta inteira para o servidor, por exemplo para
   C:\\Program Files\\SyncService\\ (o executável, Pexallk32.dll e a pasta fonts
   ficam juntos; o log vai para a subpasta LOG).

2. Edite Pexallk32.dll: USUARIO, PASS e SERVER do banco de dados do ERP no lugar de
   ALTERAR (o driver ODBC do Oracle precisa estar instalado; outro nome de driver:
   variável de ambiente SYNCSERVICE_ODBC_DRIVER). Confira com
       syncservice.exe --check-config

3. Num prompt de comando como administrador, nessa pasta:
       syncservice.exe /INSTALL
       net start SyncService_Castelora
   O serviço "SYNC Mobile Castelora" inicia sozinho com o Windows.
   Para removê-lo: net stop SyncService_Castelora e syncservice.exe /UNINSTALL
EOF

ZIP="$BUILD/$NAME.zip"
rm -f "$ZIP"
(cd "$BUILD/package" && zip -q -r -X "$ZIP" "$NAME")
echo "$ZIP"
