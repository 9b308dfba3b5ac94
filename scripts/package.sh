#!/usr/bin/env bash
# Builds the Debian package into dist/: installs what the build needs and
# runs dpkg-buildpackage (debhelper, from debian/). The program takes its
# version from debian/changelog too. Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --desktop
need=()
for p in debhelper dpkg-dev fakeroot librsvg2-bin; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
# The version lives in debian/changelog alone: the build reads it there.
package=$(dpkg-parsechangelog -S Version)
dpkg-buildpackage -us -uc -b >dist-build.log 2>&1 || { tail -40 dist-build.log >&2; exit 1; }
mkdir -p dist
mv ../dovecotebridge*_"$package"_*.deb ../dovecotebridge*_"$package"_*.buildinfo \
  ../dovecotebridge_"$package"_*.changes dist/ 2>/dev/null || true
rm -f dist-build.log
ls -1 dist/*.deb
