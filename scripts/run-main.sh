#!/usr/bin/env bash
# Installs what is missing, builds and runs the main job on the embedded default: the three database
# files in ./data (or $VL_DATA_DIR), the settings store pointed there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
dir="$("$root/scripts/build.sh" | tail -n 1)"
data="${VL_DATA_DIR:-$root/data}"
exec "$dir/host/varenlux-host" --data "$data" "$@"
