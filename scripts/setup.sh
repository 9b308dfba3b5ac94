#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent: only missing packages are installed, and the package lists are
# refreshed only when something has to be installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  zlib1g-dev libpugixml-dev nlohmann-json3-dev libzip-dev nettle-dev
  libcurl4-openssl-dev libarchive-dev libdeflate-dev libminiupnpc-dev libnatpmp-dev
  libsqlite3-dev libsodium-dev libcpp-httplib-dev libmicrohttpd-dev
  libvips-dev libtag1-dev libfreexl-dev
  qt6-base-dev libqt6svg6 qt6-tools-dev qt6-l10n-tools
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  xvfb xauth iproute2 procps jq curl
)
case "${1:-}" in
  --bench) packages+=(socat rsync iperf3 tcpdump) ;;
  # The windows' Chinese captions need a CJK font on a fresh desktop.
  --desktop) packages+=(fonts-wqy-microhei) ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
