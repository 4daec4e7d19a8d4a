#!/usr/bin/env bash
# Times the first window of vl-export, vl-batchprint and vl-qcgraph on a data folder: each program is
# started offscreen (QT_QPA_PLATFORM=offscreen) on a settings file that points at the folder's three
# databases, with VL_FIRST_WINDOW_PROBE=1, which makes it say when its first window has painted itself
# with the data it loads at start and end (programs/common/firstwindowprobe.h). The time is from just
# before the program is executed (bash's EPOCHREALTIME) to the moment it says; each program runs RUNS
# times in turn and the line gives every run and their median, in milliseconds, then the CPU time the
# program had used by then (all its threads; the machine's load moves it far less than the wall time).
#
#   bench/first-window.sh BUILD_FOLDER DATA_FOLDER [RUNS]     (RUNS: 5 unless given)
#
# The programs may write into the folder's databases as they do for a lab (the event log's notices):
# run it on a copy of a grown folder, never on one that others read.
set -euo pipefail
if [ "$#" -lt 2 ] || [ "$#" -gt 3 ]; then
  echo "usage: $0 BUILD_FOLDER DATA_FOLDER [RUNS]" >&2
  exit 2
fi
build="$1"
data="$2"
runs="${3:-5}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "$0: RUNS must be a whole number above 0, not '$runs'" >&2
  exit 2
fi
for db in main.db errors.db languages.db; do
  if [ ! -f "$data/$db" ]; then
    echo "$0: $data/$db is not there (DATA_FOLDER must hold main.db, errors.db and languages.db)" >&2
    exit 2
  fi
done
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
data="$(cd "$data" && pwd)"
cat > "$scratch/settings.ini" <<INI
[PATHS]
PATH_TO_MAINDB=$data/main.db
PATH_TO_ERRORSDB=$data/errors.db
PATH_TO_LANGDB=$data/languages.db
PATH_TO_REPORTS=$(cd "$(dirname "$0")/.." && pwd)/reports/layouts
PRINT_TO_FOLDER=$scratch
INI
export VARENLUX1000_SETTINGS="$scratch/settings.ini" QT_QPA_PLATFORM=offscreen VL_FIRST_WINDOW_PROBE=1
export HOME="$scratch"

# One start: the milliseconds from just before the program is executed to its line and the CPU
# milliseconds it had used, or the reason.
one() {
  local out start shown cpu
  out="$({ echo "start $EPOCHREALTIME"; exec "$@"; } 2>&1)" || { echo "$* failed: $out" >&2; return 1; }
  start="$(sed -n 's/^start //p' <<<"$out")"
  shown="$(sed -n 's/.* shown with its data at \([0-9.]*\),.*/\1/p' <<<"$out")"
  if [ -z "$shown" ]; then
    echo "$* said no first window: $out" >&2
    return 1
  fi
  cpu="$(sed -n 's/.* shown with its data at .*, \([0-9]*\) ms CPU$/\1/p' <<<"$out")"
  awk -v a="${start/,/.}" -v b="$shown" -v c="$cpu" 'BEGIN { printf "%.0f %s\n", (b - a) * 1000, c }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for program in programs/export/vl-export programs/reportbatch/vl-batchprint programs/controlchart/vl-qcgraph; do
  times=()
  cpus=()
  for ((i = 0; i < runs; i++)); do
    read -r wall cpu < <(one "$build/$program") || true
    [ -n "$wall" ] || exit 1
    times+=("$wall")
    cpus+=("$cpu")
  done
  printf '%-14s wall %s ms, median %s ms; CPU %s ms, median %s ms\n' "$(basename "$program")" "${times[*]}" \
    "$(printf '%s\n' "${times[@]}" | median)" "${cpus[*]}" "$(printf '%s\n' "${cpus[@]}" | median)"
done
