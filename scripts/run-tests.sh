#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
usage() { echo "usage: scripts/run-tests.sh (no options: installs what is missing, builds into build/ and runs every test)"; }
case "${1:-}" in
  "") ;;
  -h | --help) usage; exit 0 ;;
  *) echo "$0: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
esac
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
dir="$("$root/scripts/build.sh")"
cd "$dir"
ctest --output-on-failure -j "$(nproc)"
