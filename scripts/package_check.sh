#!/usr/bin/env bash
# The package as a user meets it, on this machine (as root): built by
# scripts/package.sh (unless dist/ has it), installed with apt (which pulls
# its dependencies), then: the control client runs from the path, the
# desktop entry, the metainfo and the package pass their checkers, the man
# page shows, and removing the package leaves none of its files behind.
# Usage (as root): scripts/package_check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "== $*"; }
ls dist/dovecotebridge_*.deb >/dev/null 2>&1 || bash scripts/package.sh
deb=$(ls dist/dovecotebridge_*.deb | grep -v dbgsym | head -1)
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends desktop-file-utils appstream lintian man-db >/dev/null

step "apt install $deb"
apt-get install -y -qq "./$deb" >/dev/null || fail "apt install"
step "dovecotebridge-ctl help (from the path)"
command -v dovecotebridge-ctl
dovecotebridge-ctl help | head -4
step "desktop-file-validate"
desktop-file-validate /usr/share/applications/dovecotebridge.desktop || fail "desktop entry"
step "appstreamcli validate"
appstreamcli validate --no-net /usr/share/metainfo/org.dovecotebridge.DovecoteBridge.metainfo.xml ||
  fail "metainfo"
step "lintian"
lintian --fail-on error "$deb" || fail "lintian"
step "man dovecotebridge-ctl"
MANPAGER=cat man dovecotebridge-ctl 2>/dev/null | head -8 || fail "man page"
step "the firewall's service and profile"
grep -q '<port protocol="udp" port="7542"/>' /usr/lib/firewalld/services/dovecotebridge.xml ||
  fail "firewalld service"
grep -q '^ports=8585:8595/tcp|25150:25405/tcp|7542/udp$' /etc/ufw/applications.d/dovecotebridge ||
  fail "ufw profile"
step "the xls reader, where the program looks for it"
reader=$(dpkg -L dovecotebridge | grep '/dovecotebridge-reader$') || fail "no xls reader in the package"
[ -x "$reader" ] || fail "xls reader at $reader"
strings /usr/bin/dovecotebridge | grep -qx "$(dirname "$reader")" || fail "the program does not look in $(dirname "$reader")"
step "the units"
systemd-analyze verify /usr/lib/systemd/user/dovecotebridge.service 2>&1 | grep -v "^$" || true
ls /usr/lib/systemd/user/dovecotebridge.service /lib/systemd/system/dovecotebridge-service.service

mapfile -t files < <(dpkg -L dovecotebridge | while read -r f; do [ -f "$f" ] && echo "$f"; done)
step "apt purge (${#files[@]} files installed)"
apt-get purge -y -qq dovecotebridge >/dev/null || fail "purge"
left=0
for f in "${files[@]}"; do
  if [ -e "$f" ]; then
    echo "left behind: $f"
    left=1
  fi
done
[ "$left" = 0 ] || fail "files were left behind"
echo "ok: the package installs, validates, documents itself and goes without a trace"
