#!/usr/bin/env bash
# The main job: installs what is missing, builds, creates the three databases with the demo catalogue in
# the data folder (./data or $VL_DATA_DIR) when they are missing, starts the analyser simulator on a
# pseudo-terminal with a demonstration run (an adjustment, two controls, three patients) and runs the
# host against it for the run's shortened cycles, a progress line per cycle. Results stay in the data
# folder's databases and the printed reports in its reports folder; every run adds its own samples.
# VL_CYCLE_MS sets the shortened cycle (default 200 ms). Arguments go on to the host.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
dir="$("$root/scripts/build.sh")"
data="${VL_DATA_DIR:-$root/data}"
cycle_ms="${VL_CYCLE_MS:-200}"
# What the runs write holds patient data: nothing for others; the group named by PATHS/DATA_GROUP in the
# data folder's settings may read, as the programs do it.
umask 077
runs_group="$(sed -n 's/^[[:space:]]*DATA_GROUP[[:space:]]*=[[:space:]]*\([^[:space:]]*\).*/\1/Ip' \
  "$data/VARENLUX1000.ini" 2>/dev/null | head -n 1 || true)"
mkdir -p "$data/runs"
if [ -n "$runs_group" ] && chgrp "$runs_group" "$data/runs"; then
  umask 027
  chmod 2750 "$data/runs" && chmod -R o-rwx "$data/runs"
else
  [ -z "$runs_group" ] || echo "warning: $data/runs stays the owner's alone (PATHS/DATA_GROUP $runs_group)" >&2
  chmod 0700 "$data/runs" && chmod g-s "$data/runs" && chmod -R go-rwx "$data/runs"
fi
run=$(( $(find "$data/runs" -maxdepth 1 -name 'run-*-host.log' | wc -l) + 1 ))
log="$data/runs/run-$run-host.log"

work="$(mktemp -d)"
mkfifo "$work/commands"
# Held open for the simulator's standard input: it ends when told "quit".
exec 3<>"$work/commands"
"$dir/tools/simulator/vl-analyser-sim" --cycle-ms "$cycle_ms" --demo-run "$run" <&3 >"$work/device" \
  2>"$data/runs/run-$run-analyser.log" &
simulator=$!
cleanup() {
  echo quit >&3 2>/dev/null || true
  sleep 0.2
  kill "$simulator" 2>/dev/null || true
  wait "$simulator" 2>/dev/null || true
  exec 3>&-
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$work/device" ] && break; sleep 0.1; done
device="$(head -n 1 "$work/device")"
if [ -z "$device" ]; then echo "the analyser simulator did not start" >&2; exit 1; fi
echo "demo run $run: analyser simulator on $device, cycle $cycle_ms ms"

status=0
"$dir/host/varenlux-host" --data "$data" --device "$device" --demo-run "$run" --cycle-ms "$cycle_ms" "$@" \
  | tee "$log" || status=$?

results=$(sqlite3 "$data/VARENLUX1000.db" "SELECT COUNT(*) FROM Results")
finished=$(sqlite3 "$data/VARENLUX1000.db" "SELECT COUNT(*) FROM Results WHERE Res_Status >= 20")
samples=$(sqlite3 "$data/VARENLUX1000.db" "SELECT COUNT(*) FROM Samples")
reports=$( (find "$data/reports" -maxdepth 1 -iname '*.pdf' 2>/dev/null || true) | wc -l)
echo
echo "Data folder: $data"
echo "  databases: VARENLUX1000.db (main), VARENLUX1000Errors.db (event log), VARENLUX1000Languages.db"
echo "  stored results: $results ($finished finished) of $samples samples, over $run run(s)"
echo "  printed reports (PDF) in $data/reports: $reports"
echo "  this run's log: $log"
exit "$status"
