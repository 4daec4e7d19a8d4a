#!/usr/bin/env bash
# The main job: installs what is missing, builds, creates the three databases with the demo catalogue in
# the data folder (./data or $VL_DATA_DIR) when they are missing, starts the analyser simulator on a
# pseudo-terminal with a demonstration run (an adjustment, two controls, three patients) and runs the
# host against it for the run's shortened cycles, a progress line per cycle. The LIS simulator runs on
# a pseudo-terminal of its own and the demonstration's configuration turns the LIS on, so the run's
# finished results go to the LIS and are booked when it acknowledges them. Results stay in the data
# folder's databases and the printed reports in its reports folder; every run adds its own samples.
# VL_CYCLE_MS sets the shortened cycle (default 200 ms). Arguments go on to the host.
# One run per data folder at a time: the folder's lock (VARENLUX1000.lock, the one the host takes) is
# held from the start to the end, so the run number is taken under it and the host uses it too; a
# second start on a busy folder says so and ends with exit code 8.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
data="${VL_DATA_DIR:-$root/data}"
cycle_ms="${VL_CYCLE_MS:-200}"
# What the runs write holds patient data: nothing for others; the group named by PATHS/DATA_GROUP in the
# data folder's settings may read, as the programs do it.
umask 077
runs_group="$(sed -n 's/^[[:space:]]*DATA_GROUP[[:space:]]*=[[:space:]]*\([^[:space:]]*\).*/\1/Ip' \
  "$data/VARENLUX1000.ini" 2>/dev/null | head -n 1 || true)"
mkdir -p "$data/runs"
lock="$data/VARENLUX1000.lock"
(umask 077 && : >>"$lock")
exec 9>>"$lock"
if ! flock -n 9; then
  echo "$(date '+%F %T')  the data folder $data is in use by another host (lock file $lock); nothing was done" >&2
  exit 8
fi
export VL_DATA_LOCK_FD=9

# The build keeps the machine's usual access; only what the runs write is held close.
(umask 022 && "$root/scripts/install-deps.sh")
dir="$(umask 022 && "$root/scripts/build.sh" varenlux-host vl-analyser-sim vl-lis-sim vl-backup)"
if [ -n "$runs_group" ] && chgrp "$runs_group" "$data/runs"; then
  umask 027
  chmod 2750 "$data/runs" && chmod -R o-rwx "$data/runs"
else
  [ -z "$runs_group" ] || echo "warning: $data/runs stays the owner's alone (PATHS/DATA_GROUP $runs_group)" >&2
  chmod 0700 "$data/runs" && chmod g-s "$data/runs" && chmod -R go-rwx "$data/runs"
fi
run=$(( $(find "$data/runs" -maxdepth 1 -name 'run-*-host.log' | wc -l) + 1 ))
log="$data/runs/run-$run-host.log"
: >"$log"

work="$(mktemp -d)"
mkfifo "$work/commands" "$work/lis-commands"
# Held open for the simulators' standard input: they end when told "quit".
exec 3<>"$work/commands"
exec 4<>"$work/lis-commands"
lislog="$data/runs/run-$run-lis.log"
"$dir/tools/lissim/vl-lis-sim" --receiver-id VARENLUX1000 <&4 >"$lislog" 2>&1 9>&- &
lissim=$!
"$dir/tools/simulator/vl-analyser-sim" --cycle-ms "$cycle_ms" --demo-run "$run" <&3 >"$work/device" \
  2>"$data/runs/run-$run-analyser.log" 9>&- &
simulator=$!
cleanup() {
  echo quit >&3 2>/dev/null || true
  echo quit >&4 2>/dev/null || true
  sleep 0.2
  kill "$simulator" "$lissim" 2>/dev/null || true
  wait "$simulator" "$lissim" 2>/dev/null || true
  exec 3>&- 4>&-
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$work/device" ] && break; sleep 0.1; done
device="$(head -n 1 "$work/device")"
if [ -z "$device" ]; then echo "the analyser simulator did not start" >&2; exit 1; fi
for _ in $(seq 50); do [ -s "$lislog" ] && break; sleep 0.1; done
lisdevice="$(head -n 1 "$lislog")"
if [ -z "$lisdevice" ]; then echo "the LIS simulator did not start" >&2; exit 1; fi
echo "demo run $run: analyser simulator on $device, cycle $cycle_ms ms; LIS simulator on $lisdevice"

# Ctrl-C or SIGTERM stops the host as it stops itself: it finishes the message in hand, says where it
# stopped, and the summary below still follows. The log's copy ignores the signal so that it keeps
# every line the host writes on its way out.
mkfifo "$work/host-output"
(trap '' INT TERM && exec tee "$log" <"$work/host-output" 9>&-) &
copier=$!
"$dir/host/varenlux-host" --data "$data" --device "$device" --demo-run "$run" --cycle-ms "$cycle_ms" \
  --lis-device "$lisdevice" "$@" >"$work/host-output" &
host=$!
stopped=""
trap 'stopped=yes; kill -TERM "$host" 2>/dev/null || true' INT TERM
status=0
while :; do
  wait "$host" && status=0 || status=$?
  # A signal ends the wait early: the host is still on its way out.
  kill -0 "$host" 2>/dev/null || break
done
wait "$copier" || true
trap - INT TERM
if [ -n "$stopped" ]; then
  echo "$(date '+%F %T')  the run was stopped by a signal; the host ended with exit code $status"
fi
if [ "$status" -eq 2 ]; then
  # The host refused its command line and made nothing: this was no run, so it leaves no trace.
  rm -f "$data/runs/run-$run-"*.log
  exit 2
fi
if [ ! -f "$data/VARENLUX1000.db" ]; then
  echo "the host ended with exit code $status before the data folder $data was made" >&2
  exit "$status"
fi

results=$(sqlite3 -readonly "$data/VARENLUX1000.db" "SELECT COUNT(*) FROM Results")
finished=$(sqlite3 -readonly "$data/VARENLUX1000.db" "SELECT COUNT(*) FROM Results WHERE Res_Status >= 20")
samples=$(sqlite3 -readonly "$data/VARENLUX1000.db" "SELECT COUNT(*) FROM Samples")
reports=$( (find "$data/reports" -maxdepth 1 -iname '*.pdf' 2>/dev/null || true) | wc -l)
sent=$(sqlite3 -readonly "$data/VARENLUX1000.db" "SELECT COUNT(*) FROM Results WHERE Res_LISSendCount > 0")
waiting=$(sqlite3 -readonly "$data/VARENLUX1000.db" "SELECT COUNT(*) FROM Results WHERE Res_LISSendTag <> 0")
acknowledged=$(grep -o 'LIS: [0-9]* results acknowledged' "$log" | grep -o '[0-9]*' | tail -n 1 || true)
echo
echo "Data folder: $data"
echo "  databases: VARENLUX1000.db (main), VARENLUX1000Errors.db (event log), VARENLUX1000Languages.db"
echo "  stored results: $results ($finished finished) of $samples samples, over $run run(s)"
echo "  printed reports (PDF) in $data/reports: $reports"
echo "  LIS: ${acknowledged:-0} results of this run acknowledged by the LIS; $sent results sent over all runs, $waiting waiting"
echo "  LIS log: $lislog (what the LIS received); the workstation's LIS line log: $data/LIS.log"
echo "  this run's log: $log"
echo "  backup copies of the databases (into PATHS/PATH_TO_BACKUPS of $data/VARENLUX1000.ini, $data/backups unless"
echo "  the lab named another folder): VARENLUX1000_SETTINGS=$data/VARENLUX1000.ini $dir/programs/backup/vl-backup --run"
exit "$status"
