#!/usr/bin/env bash
# Builds the Debian package into dist/: installs what the build needs,
# checks that the package's version is the program's, and runs
# dpkg-buildpackage (debhelper, from debian/). Usage: scripts/package.sh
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
# One version: the program's constant, which the upgrade check and the
# about window use, is the package's.
program=$(sed -n 's/.*kAppVersion\[\] = "\(.*\)";/\1/p' src/core/AppUpgrade.h)
package=$(dpkg-parsechangelog -S Version)
if [ "$program" != "$package" ]; then
  echo "debian/changelog says $package, the program says $program" >&2
  exit 1
fi
dpkg-buildpackage -us -uc -b >dist-build.log 2>&1 || { tail -40 dist-build.log >&2; exit 1; }
mkdir -p dist
mv ../dovecotebridge*_"$package"_*.deb ../dovecotebridge*_"$package"_*.buildinfo \
  ../dovecotebridge_"$package"_*.changes dist/ 2>/dev/null || true
rm -f dist-build.log
ls -1 dist/*.deb
