#!/usr/bin/env bash
# The main job: installs what is missing, builds, creates the three databases with the demo catalogue in
# the data folder (./data or $VL_DATA_DIR) when they are missing, starts the analyser simulator on a
# pseudo-terminal with a demonstration run (an adjustment, two controls, three patients) and runs the
# host against it for the run's shortened cycles, a progress line per cycle. The LIS simulator runs on
# a pseudo-terminal of its own and the demonstration's configuration turns the LIS on, so the run's
# finished results go to the LIS and are booked when it acknowledges them. Results stay in the data
# folder's databases and the printed reports in its reports folder; every run adds its own samples.
# VL_CYCLE_MS sets the shortened cycle (default 200 ms); VL_BUILD_DIR names a build folder to run as it
# is (nothing installed or built). Arguments go on to the host.
# Ctrl-C or SIGTERM stops the run as the host stops itself; the simulators are in process groups of
# their own, so the terminal's signal never reaches them: they are ended after the host, and the run
# ends with exit code 130 (SIGINT) or 143 (SIGTERM).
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
if [ -n "${VL_BUILD_DIR:-}" ]; then
  dir="$(cd "$VL_BUILD_DIR" && pwd)"
else
  (umask 022 && "$root/scripts/install-deps.sh")
  # Only what the run and the windows its end message names need; the tests are built by run-tests.sh.
  dir="$(umask 022 && "$root/scripts/build.sh" varenlux-host vl-analyser-sim vl-lis-sim vl-backup \
           vl-export vl-qcgraph vl-logview vl-batchprint vl-layouteditor)"
fi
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
# Each simulator leads a session of its own (setsid): Ctrl-C in the terminal goes to the script and the
# host only, and the simulators stay until the host has let go of their lines. Ended first, an analyser
# would have hung up under a host still running, which logs that as a severe error.
setsid "$dir/tools/lissim/vl-lis-sim" --receiver-id VARENLUX1000 <&4 >"$lislog" 2>&1 9>&- &
lissim=$!
setsid "$dir/tools/simulator/vl-analyser-sim" --cycle-ms "$cycle_ms" --demo-run "$run" <&3 >"$work/device" \
  2>"$data/runs/run-$run-analyser.log" 9>&- &
simulator=$!
# Tells the simulators to quit and waits for them (at most 5 s), then ends their groups.
end_simulators() {
  echo quit >&3 2>/dev/null || true
  echo quit >&4 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$simulator" 2>/dev/null || kill -0 "$lissim" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM -- "-$simulator" "-$lissim" 2>/dev/null || true
  wait "$simulator" "$lissim" 2>/dev/null || true
}
cleanup() {
  end_simulators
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
# every line the host writes on its way out, and goes on into the log when the terminal's end of a pipe
# (`| tee log`, ended by the same Ctrl-C) has closed.
mkfifo "$work/host-output"
(trap '' INT TERM && exec tee -p "$log" <"$work/host-output" 9>&-) &
copier=$!
"$dir/host/varenlux-host" --data "$data" --device "$device" --demo-run "$run" --cycle-ms "$cycle_ms" \
  --lis-device "$lisdevice" "$@" >"$work/host-output" &
host=$!
stopped=""
trap 'stopped=INT; kill -TERM "$host" 2>/dev/null || true' INT
trap 'stopped=TERM; kill -TERM "$host" 2>/dev/null || true' TERM
# A closed standard output (the reader of a pipe gone) must not end the script before its summary.
trap '' PIPE
status=0
while :; do
  wait "$host" && status=0 || status=$?
  # A signal ends the wait early: the host is still on its way out.
  kill -0 "$host" 2>/dev/null || break
done
wait "$copier" || true
# The simulators end once the host has let go of their lines.
end_simulators

# Every line from here goes into the run's log too, and to standard error once standard output is closed.
say_out=1
say() {
  printf '%s\n' "$*" >>"$log" 2>/dev/null || true
  if [ "$say_out" = 1 ] && ! printf '%s\n' "$*" 2>/dev/null; then say_out=0; fi
  [ "$say_out" = 1 ] || printf '%s\n' "$*" >&2 2>/dev/null || true
}
trap - INT TERM
case "$stopped" in
  INT) say "$(date '+%F %T')  the run was stopped by Ctrl-C (SIGINT); the host ended with exit code $status" ;;
  TERM) say "$(date '+%F %T')  the run was stopped by SIGTERM; the host ended with exit code $status" ;;
esac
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
settings="$data/VARENLUX1000.ini"
programs="$dir/programs"
say ""
say "Data folder: $data"
say "  databases: VARENLUX1000.db (main), VARENLUX1000Errors.db (event log), VARENLUX1000Languages.db"
say "  stored results: $results ($finished finished) of $samples samples, over $run run(s)"
# Where the host said printed reports go: a CUPS queue, or the folder "printouts" when no queue takes them,
# is named as such; else they are the folder's PDF files.
where=$(sed -n 's/.*printed reports go to //p' "$log" 2>/dev/null | tail -n 1 || true)
case "$where" in
  "printer queue "* | *"(no printer queue: "* | "no printer"*) say "  printed reports go to $where" ;;
  *) say "  printed reports (PDF) in $data/reports: $reports" ;;
esac
say "  report layouts: $data/layouts (the folder's own copies; the layout editor saves there)"
say "  LIS: ${acknowledged:-0} results of this run acknowledged by the LIS; $sent results sent over all runs, $waiting waiting"
say "  LIS log: $lislog (what the LIS received); the workstation's LIS line log: $data/LIS.log"
say "  this run's log: $log"
say ""
say "Each window on this data (a display is needed; QT_QPA_PLATFORM=offscreen draws them nowhere):"
say "  results export:      VARENLUX1000_SETTINGS=$settings $programs/export/vl-export"
say "  QC graph:            VARENLUX1000_SETTINGS=$settings $programs/controlchart/vl-qcgraph"
say "  event log:           VARENLUX1000_SETTINGS=$settings $programs/logviewer/vl-logview"
say "  batch print:         VARENLUX1000_SETTINGS=$settings $programs/reportbatch/vl-batchprint"
say "  report layout:       VARENLUX1000_SETTINGS=$settings $programs/layouteditor/vl-layouteditor"
say "  backup window:       VARENLUX1000_SETTINGS=$settings $programs/backup/vl-backup"
say "Backup copies of the databases (into PATHS/PATH_TO_BACKUPS of $settings, $data/backups unless the lab"
say "named another folder), without a window:"
say "  VARENLUX1000_SETTINGS=$settings $programs/backup/vl-backup --run"
case "$stopped" in
  INT) exit 130 ;;
  TERM) exit 143 ;;
esac
exit "$status"
