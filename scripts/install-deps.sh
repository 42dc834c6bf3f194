#!/usr/bin/env bash
# Installs every system package needed to build, run and test Brevant Backup.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format lld
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libzip-dev zlib1g-dev libssl-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3 python3-pyftpdlib python3-aiosmtpd python3-fusepy openssl exfatprogs exfat-fuse
  xvfb xauth openbox trayer libxtst6 imagemagick fonts-dejavu-core
  zip unzip curl
)

# Another package manager run (the system's own updates after boot, say) may hold its lock
# for a while: apt-get waits up to LOCK_WAIT seconds for it, and a lock it does not wait
# for by itself (that of the package lists) is tried again until then.
LOCK_WAIT=300

apt_get() {
  local deadline=$((SECONDS + LOCK_WAIT)) said=false out
  out=$(mktemp)
  trap 'rm -f "$out"' RETURN
  until $SUDO apt-get -o DPkg::Lock::Timeout="$LOCK_WAIT" "$@" 2>&1 | tee "$out"; do
    if ! grep -q "Could not get lock\|Unable to acquire the dpkg frontend lock\|Unable to lock" "$out" ||
      [ "$SECONDS" -ge "$deadline" ]; then
      return 1
    fi
    if ! $said; then
      echo "Another package manager run holds its lock: waiting for it (up to $((LOCK_WAIT / 60)) minutes)..."
      said=true
    fi
    sleep 5
  done
}

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  echo "Installing: ${missing[*]}"
  echo "(should another package manager run hold its lock, this waits up to $((LOCK_WAIT / 60)) minutes for it)"
  apt_get update -q
  apt_get install -y -q --no-install-recommends "${missing[@]}"
fi
