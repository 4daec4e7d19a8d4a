#!/usr/bin/env bash
# Configures and builds into build/ (or build-sanitize/ with VL_SANITIZE=1). Everything CMake and the
# compiler print goes to standard error, so a caller sees the build's progress and every error; the
# build folder is the one line on standard output. Arguments name the targets to build (all when none).
# Sources compile in batches (a unity build, half the CPU time of a first build); VL_UNITY_BUILD=0 compiles
# each on its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build"
# Invariants are checked (VL_INVARIANT), so that a broken one ends a test, or the host, naming it.
flags=(-DVL_UNITY_BUILD="$([ "${VL_UNITY_BUILD:-1}" = "0" ] && echo OFF || echo ON)" -DVL_CHECK_INVARIANTS=ON)
if [ "${VL_SANITIZE:-0}" = "1" ]; then dir="$root/build-sanitize"; flags+=(-DVL_SANITIZE=ON); fi
echo "$(date '+%H:%M:%S') configuring into $dir" >&2
cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >&2
echo "$(date '+%H:%M:%S') building (the first build takes a while; each line is one file)" >&2
targets=()
if [ "$#" -gt 0 ]; then targets=(--target "$@"); fi
cmake --build "$dir" "${targets[@]}" >&2
echo "$(date '+%H:%M:%S') build done" >&2
echo "$dir"
