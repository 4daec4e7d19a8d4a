#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; quick when all are there.
set -euo pipefail
usage() { echo "usage: scripts/install-deps.sh (no options: installs the missing Debian packages and test locales, with sudo when not root)"; }
# It takes no options: --help once shows the usage; anything else (an option twice too) is refused before
# anything is installed.
if [ "$#" -gt 0 ]; then
  if [ "$#" -eq 1 ] && { [ "$1" = "-h" ] || [ "$1" = "--help" ]; }; then usage; exit 0; fi
  for argument in "$@"; do
    case "$argument" in
      -h | --help) ;;
      *) echo "$0: unknown argument '$argument'" >&2; usage >&2; exit 2 ;;
    esac
  done
  echo "$0: --help is given more than once" >&2; usage >&2; exit 2
fi
packages=(cmake ninja-build ccache g++ qt6-base-dev qt6-serialport-dev libsqlite3-dev sqlite3
          libgtest-dev libgmock-dev libbenchmark-dev poppler-utils)
# The diagnostics tests read the written configuration file back with srec_cat (and objcopy of binutils).
packages+=(srecord binutils)
# Reports go to a CUPS queue through libcups, which says whether the queue took the job; the report
# tests that print through a real queue start their own cupsd with a cups-pdf printer.
packages+=(libcups2-dev cups cups-client printer-driver-cups-pdf)
# The D-Bus served classes are tested on a private session bus (dbus-run-session); the removable-drive
# client is tested against a mock UDisks2 service (python3-dbusmock).
packages+=(dbus dbus-bin dbus-daemon python3-dbusmock)
# The event log viewer keeps the detailed view's password as a salted Argon2id hash.
packages+=(libsodium-dev)
# The host's display tests run the diagnostics window on an X server that they kill mid-run.
packages+=(xvfb)
# The tests switch the C library to these locales (a day-first date order, a decimal comma).
packages+=(locales)
test_locales=(de_DE.UTF-8 fr_FR.UTF-8 en_US.UTF-8)
installed=" $(dpkg-query -W -f='${Package}:${Status}\n' "${packages[@]}" 2>/dev/null |
                sed -n 's/:install ok installed$//p' | tr '\n' ' ' || true) "
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
# `locale -a` spells UTF-8 as utf8.
missing_locales=()
for l in "${test_locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "${l%%.*}.utf8" || missing_locales+=("$l")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get install -y -q "${missing[@]}" || { $sudo apt-get update -q && $sudo apt-get install -y -q "${missing[@]}"; }
fi
if [ ${#missing_locales[@]} -gt 0 ]; then
  # Named in /etc/locale.gen, so that a later locale-gen keeps them, and generated beside the others.
  echo "Generating locales: ${missing_locales[*]}"
  for l in "${missing_locales[@]}"; do
    line="$l UTF-8"
    if grep -qx "# *$line" /etc/locale.gen 2>/dev/null; then
      $sudo sed -i "s/^# *$line\$/$line/" /etc/locale.gen
    elif ! grep -qx "$line" /etc/locale.gen 2>/dev/null; then
      echo "$line" | $sudo tee -a /etc/locale.gen >/dev/null
    fi
  done
  $sudo locale-gen --keep-existing
  for l in "${missing_locales[@]}"; do
    locale -a | grep -qix "${l%%.*}.utf8" || { echo "locale $l could not be generated" >&2; exit 1; }
  done
fi
