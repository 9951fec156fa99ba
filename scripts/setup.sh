#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent: prints nothing and
# touches nothing when all packages are already there.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  libcairo2-dev libx11-dev libxcursor-dev libxext-dev libxfixes-dev libxtst-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
