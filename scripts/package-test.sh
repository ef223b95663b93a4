#!/usr/bin/env bash
# The package's own test, run by the test command on a disposable machine (root or a sudoer):
# builds the .deb, checks it with lintian, installs it, runs --version and the configuration check
# as the package's user, upgrades it (configuration and data kept), removes it (configuration and
# data kept) and purges it (user, configuration and data gone). Leaves nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${BUILD:-build}
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
UNIT=SyncService_Castelora.service

if dpkg-query -W -f='${Status}' syncservice 2>/dev/null | grep -q "install ok"; then
  echo "package test skipped: a syncservice package is already installed here"; exit 0
fi
if getent passwd syncservice >/dev/null; then
  echo "package test skipped: a user syncservice already exists here"; exit 0
fi

work=$(mktemp -d)
chmod 0755 "$work"
cleanup() {
  $SUDO dpkg --purge syncservice >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package test FAILED: $*" >&2; exit 1; }
as_user() { $SUDO runuser -u syncservice -- "$@"; }

version=$(sed -n 's/^project(syncservice VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
bash scripts/package.sh -B "$work/v1" >/dev/null
bash scripts/package.sh -B "$work/v2" -D CPACK_DEBIAN_PACKAGE_VERSION="$version+upgrade1" >/dev/null
deb1=$(ls "$work"/v1/*.deb)
deb2=$(ls "$work"/v2/*.deb)

echo "== lintian $(basename "$deb1")"
lintian --fail-on error "$deb1" || fail "lintian reports errors"
contents=$(dpkg-deb --contents "$deb1")
echo "$contents"
for path in ./usr/sbin/syncservice ./lib/systemd/system/$UNIT ./etc/syncservice/Pexallk32.dll \
            ./usr/share/doc/syncservice/copyright ./usr/share/doc/syncservice/changelog.gz \
            ./usr/share/doc/syncservice/examples/prometheus.yml \
            ./usr/share/doc/syncservice/examples/syncservice-dashboard.json; do
  grep -q " $path\$" <<<"$contents" || fail "$path is not in the package"
done
grep -q conffiles <<<"$(dpkg-deb --ctrl-tarfile "$deb1" | tar -t)" || fail "no conffiles"

echo "== install"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb1" 2>&1 | tail -5
getent passwd syncservice >/dev/null || fail "no user syncservice"
[ "$(stat -c %U /var/lib/syncservice)" = syncservice ] || fail "/var/lib/syncservice is not the service's"
for d in LOG Imagem_Mobile Relatorio Erro_imagem; do [ -d /var/lib/syncservice/$d ] || fail "no $d"; done
[ -L /etc/systemd/system/multi-user.target.wants/$UNIT ] || fail "the unit is not enabled"
grep -q "^ExecStart=/usr/sbin/syncservice --base-dir=/var/lib/syncservice" /lib/systemd/system/$UNIT \
  || fail "unexpected ExecStart"
grep -q "^User=syncservice$" /lib/systemd/system/$UNIT || fail "the unit does not run as syncservice"
[ "$(as_user /usr/sbin/syncservice --version)" = "syncservice $version" ] || fail "--version"
set +e
as_user /usr/sbin/syncservice --check-config --base-dir /var/lib/syncservice; rc=$?
set -e
[ $rc -eq 3 ] || fail "the example configuration is not reported as not configured ($rc)"

echo "== configure, then upgrade"
$SUDO sed -i 's/^USUARIO=ALTERAR/USUARIO=erp/; s/^PASS=ALTERAR/PASS=segredo/; s/^SERVER=ALTERAR/SERVER=orcl/' \
  /etc/syncservice/Pexallk32.dll
as_user /usr/sbin/syncservice --check-config --base-dir /var/lib/syncservice || fail "configured file not accepted"
echo "kept" | $SUDO tee /var/lib/syncservice/Relatorio/kept.txt >/dev/null
conf_before=$($SUDO sha256sum /etc/syncservice/Pexallk32.dll)
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o Dpkg::Options::=--force-confold "$deb2" 2>&1 | tail -5
[ "$(dpkg-query -W -f='${Version}' syncservice)" = "$version+upgrade1" ] || fail "not upgraded"
[ "$($SUDO sha256sum /etc/syncservice/Pexallk32.dll)" = "$conf_before" ] || fail "the upgrade changed the configuration"
[ -f /var/lib/syncservice/Relatorio/kept.txt ] || fail "the upgrade lost data"

echo "== remove, then purge"
$SUDO dpkg --remove syncservice >/dev/null
[ ! -e /usr/sbin/syncservice ] || fail "remove left the executable"
[ -f /etc/syncservice/Pexallk32.dll ] || fail "remove took the configuration"
[ -f /var/lib/syncservice/Relatorio/kept.txt ] || fail "remove took the data"
$SUDO dpkg --purge syncservice >/dev/null
[ ! -e /etc/syncservice ] || fail "purge left /etc/syncservice"
[ ! -e /var/lib/syncservice ] || fail "purge left /var/lib/syncservice"
! getent passwd syncservice >/dev/null || fail "purge left the user"
[ ! -e /etc/systemd/system/multi-user.target.wants/$UNIT ] || fail "purge left the unit enabled"
echo "package test passed"
