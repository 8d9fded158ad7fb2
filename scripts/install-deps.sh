#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when they are there.
# As root it installs them itself, as another user through sudo; without either it names the
# command to run and fails, so that a build never starts half-equipped.
set -euo pipefail
packages=(g++ make cmake pkg-config libpcre2-dev libgtest-dev qt6-base-dev qt6-qpa-plugins
          locales)  # locale definitions, for the tests that switch locales
packages+=(libxcb1-dev)  # the display check at start
packages+=(btrfs-progs e2fsprogs)  # the tests of saves on full disks of those kinds
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Brisquel needs Debian packages: as root, run apt-get install ${missing[*]}" >&2
    exit 1
  fi
  # sudo resets the environment; env carries the non-interactive front end through it.
  as_root=(sudo)
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
