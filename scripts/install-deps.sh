#!/usr/bin/env bash
# Installs the Debian packages the build needs; does nothing when they are there.
set -euo pipefail
packages=(g++ make cmake pkg-config libpcre2-dev libgtest-dev qt6-base-dev qt6-qpa-plugins)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
