#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, and the ones named as arguments.
# Idempotent: prints nothing and touches nothing when all packages are already there.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  libcairo2-dev libx11-dev libxcursor-dev libxext-dev libxfixes-dev libxtst-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
  "$@"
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

# Another program may be using the package manager (on a desktop, automatic updates do): wait
# for it, a few minutes at most, rather than fail. A lock is held while /proc/locks lists its
# file (by device and inode, as major:minor:inode).
locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
lock_wait=300
held_lock() {
  local f dev id
  for f in "${locks[@]}"; do
    [ -e "$f" ] || continue
    dev=$((16#$(stat -c %D "$f")))
    id=$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$(stat -c %i "$f")")
    if grep -qE "^[0-9]+: .* $id " /proc/locks; then
      echo "$f"
      return 0
    fi
  done
  return 1
}
waited=0
while lock=$(held_lock); do
  if [ "$waited" -eq 0 ]; then
    echo "setup: another program holds $lock; waiting for it (up to $((lock_wait / 60)) minutes)"
  fi
  if [ "$waited" -ge "$lock_wait" ]; then
    echo "setup: $lock is still held after $((lock_wait / 60)) minutes; try again once the other installation is done"
    exit 1
  fi
  sleep 2
  waited=$((waited + 2))
done
# The same wait inside apt, should another program take the lock between the check and apt.
apt=($SUDO apt-get -o DPkg::Lock::Timeout="$lock_wait")
"${apt[@]}" update -qq
"${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
