#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; quick when all are there.
set -euo pipefail
packages=(cmake ninja-build ccache g++ qt6-base-dev qt6-serialport-dev libsqlite3-dev sqlite3
          libgtest-dev libgmock-dev libbenchmark-dev poppler-utils)
# The diagnostics tests read the written configuration file back with srec_cat (and objcopy of binutils).
packages+=(srecord binutils)
# The report test that prints through a real queue starts its own cupsd with a cups-pdf printer.
packages+=(cups cups-client printer-driver-cups-pdf)
# The event log viewer keeps the detailed view's password as a salted Argon2id hash.
packages+=(libsodium-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y -q "${missing[@]}" || { $sudo apt-get update -q && $sudo apt-get install -y -q "${missing[@]}"; }
