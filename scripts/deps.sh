#!/usr/bin/env bash
# Installs everything the build, the tests, the stand-in ERP and the benchmarks need,
# from Debian 12 packages only. Safe to run again.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config git curl ca-certificates
  libboost-dev libssl-dev zlib1g-dev
  unixodbc unixodbc-dev odbc-postgresql
  postgresql-15 postgresql-client-15 postgresql-15-orafce
  rapidjson-dev libjpeg62-turbo-dev libpng-dev
  libcairo2-dev libfreetype-dev fonts-liberation fonts-crosextra-carlito poppler-utils
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev hyperfine
  lintian adduser
  haproxy
  wine wine64
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Node.js and npm (Debian's, where the machine has none) and the PL/SQL grammar that the test
# command parses every Oracle statement with: the versions pinned in tests/grammar/oracle's
# package-lock.json, installed into its node_modules (git-ignored).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  want=()
  command -v node >/dev/null || want+=(nodejs)
  command -v npm >/dev/null || want+=(npm)
  $SUDO apt-get install -y -qq --no-install-recommends "${want[@]}"
fi
GRAMMAR_DIR="$(cd "$(dirname "$0")/.." && pwd)/tests/grammar/oracle"
installed_version() {
  node -e 'try { console.log(require(process.argv[1]).version) } catch (e) {}' \
    "$GRAMMAR_DIR/node_modules/$1/package.json"
}
if [ "$(installed_version antlr4ts-sql)" != "1.1.0" ] || [ "$(installed_version antlr4ts)" != "0.5.0-alpha.4" ]; then
  (cd "$GRAMMAR_DIR" && npm ci --no-audit --no-fund --loglevel=error)
fi
