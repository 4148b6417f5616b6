#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Quillmet
# need. Shared by scripts/demo.sh and scripts/test.sh. Needs root (or sudo).
# The desktop program is built by default, so Qt and what its tests and
# packaging need come too; QUILLMET_GUI=OFF leaves them out (a headless build).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  zlib1g-dev libpcre2-dev libssl-dev libcurl4-openssl-dev libssh2-1-dev libpq-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  postgresql-15 postgresql-15-orafce
  clang libclang-rt-14-dev clang-format
  openssh-server openssh-client python3 cron
  python3-openpyxl python3-xlrd
)
if [ "${QUILLMET_GUI:-ON}" = "ON" ]; then
  PACKAGES+=(qt6-base-dev libgl1-mesa-dev xvfb xauth fonts-dejavu-core desktop-file-utils xdotool)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
