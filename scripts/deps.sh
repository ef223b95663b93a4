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
  libcairo2-dev libpango1.0-dev fonts-liberation fonts-crosextra-carlito poppler-utils
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev hyperfine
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
