#!/usr/bin/env bash
# install-deps.sh — installs the Debian packages the build, tests and benchmarks need (idempotent).
set -euo pipefail

packages=(
  cmake ninja-build g++ clang lld ccache pkg-config
  qt6-base-dev libfontconfig-dev zlib1g-dev libminizip-dev python3 python3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libmsgpack-cxx-dev
  unzip curl libssl-dev ncat apache2-utils hyperfine
  redis-server mosquitto glpk-utils iperf3 socat qhull-bin
  liblo-tools liblo-dev python3-liblo
  python3-mido python3-scipy
  xvfb imagemagick fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
