#!/usr/bin/env bash
# Configures and builds into build/ (or build-sanitize/ with VL_SANITIZE=1).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build"
flags=()
if [ "${VL_SANITIZE:-0}" = "1" ]; then dir="$root/build-sanitize"; flags+=(-DVL_SANITIZE=ON); fi
cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" > "$root/.cmake-configure.log" || { cat "$root/.cmake-configure.log"; exit 1; }
cmake --build "$dir"
echo "$dir"
