#!/usr/bin/env bash
# The main job: installs what is missing, builds, creates the three databases with the demo catalogue in
# the data folder (./data or $VL_DATA_DIR) when they are missing, starts the analyser simulator on a
# pseudo-terminal with a demonstration run (an adjustment, two controls, five patients) and runs the
# host against it for the run's shortened cycles, a progress line per cycle. The LIS simulator runs on
# a pseudo-terminal of its own and the demonstration's configuration turns the LIS on, so the run's
# finished results go to the LIS and are booked when it acknowledges them. Results stay in the data
# folder's databases and the printed reports in its reports folder; every run adds its own samples.
# VL_CYCLE_MS sets the shortened cycle (default 200 ms); VL_BUILD_DIR names a build folder to run as it
# is (nothing installed or built; a relative path is taken from the current folder, and a folder without
# the programs is refused before anything is made). The host options below go on to the host, which
# checks them (varenlux-host --check-only) before anything is made in the data folder or started; --help
# prints the usage, and anything else is refused with it (exit code 2).
# Ctrl-C, SIGTERM or a hang-up (SIGHUP: the terminal or the connection closed) stops the run as the
# host stops itself; the simulators are in process groups of their own, so the terminal's signal never
# reaches them: they are ended after the host, and the run ends with exit code 130 (SIGINT), 143
# (SIGTERM) or 129 (SIGHUP).
# One run per data folder at a time: the folder's lock (VARENLUX1000.lock, the one the host takes) is
# held from the start to the end, so the run number is taken under it and the host uses it too; a
# second start on a busy folder says so and ends with exit code 8.
# The run number comes from the data: the host puts the worklist of the run after the highest one the
# folder has seen (its main database, its run logs, its LIS log), whole, before either simulator starts
# (the run logs in runs/ may be cleared, or the databases restored from their backup copies: a number
# the LIS has received is never played again); a worklist that cannot go in ends the job with the
# host's reason and exit code 10, nothing started.
# The settings store is the data folder's own unless VARENLUX1000_SETTINGS names one; a store outside
# the folder that names another folder's databases, or a named one that is not there (other than the
# folder's own, which the host makes), is refused before anything is made (exit code 2). Its values are
# asked of the build's vl-paths, never read from the file here, and the summary's counts of the build's
# vl-maindb, which opens the main database as every program does: a database it cannot read (a full disk)
# is said with the reason in the summary, and the job ends with exit code 1 unless the host's said more.
# vl-maindb also checks every dose this run stored against its kit's curve for its count: a result whose
# dose is not the one its curve gives is named, and the job ends with exit code 17.
set -euo pipefail
usage() {
  cat <<'USAGE'
usage: scripts/run-main.sh [HOST OPTION]...
Installs what is missing, builds, and runs one demonstration run of the analyser simulator against the host
in the data folder, with the LIS simulator on the LIS line; a summary of the run follows.
Host options passed on (see varenlux-host --help), checked before anything is made: --cycles N,
  --silence-seconds S, --lis-drain-seconds S, --mode N (0 or 1: the simulator plays the 30 s cycle),
  --user ID, --settings TEXT, --download FILE, --diagnostics VIEW
  -h, --help  this text
Environment: VL_DATA_DIR the data folder (default ./data of the checkout; a relative path is taken from
  the current folder); VL_BUILD_DIR a build folder to run as it is, nothing installed or built (a
  relative path is taken from the current folder); VL_CYCLE_MS the shortened cycle (default 200);
  VARENLUX1000_SETTINGS the settings store (default the data folder's own; a store elsewhere that names
  another data folder's databases is refused, never re-pointed; a named one that is not there is refused
  unless it is the data folder's own).
Exit codes: 0 done, 1 the main database could not be read for the run or its summary (the reason is said),
  17 a dose this run stored is not the one its kit's curve gives for its count (each such result is named),
  2 a command line, build folder or settings store it cannot use, 8 the data folder is in use by another
  host, 10 the demonstration's worklist could not be put in (nothing started), 11 no report of the run
  could be printed, 12 the run finished results and none of them was sent to the LIS, 18 samples are left in
  process at the run's end (the analyser's run cut short; named; the next main job closes a demonstration's),
  13 automatic reports are still owed at the run's end (they print at the host's next start), 14 this session's limits
  (ulimit -n, ulimit -v) leave a run too few open files or too little memory (the limit is named; nothing
  was done), 16 the analyser's line went away and did not come back (a restart of the host finishes the
  run), 129, 130 or 143 stopped by SIGHUP, SIGINT or SIGTERM; otherwise the host's (3 to 7, 9, 15:
  varenlux-host --help), none of which is one of the codes above. Where two apply, the first in this
  list; the summary names the one the job ends with.
USAGE
}
refuse() { echo "$0: $1" >&2; usage >&2; exit 2; }
. "$(dirname "$0")/optiononce.sh"
# The command line is checked whole before anything is made. Each option once, as the host takes them;
# --download as often as there are program files.
args=("$@")
i=0
while [ "$i" -lt "${#args[@]}" ]; do
  case "${args[$i]}" in
    -h | --help) usage; exit 0 ;;
    --download=*) ;;
    --cycles=* | --silence-seconds=* | --lis-drain-seconds=* | --mode=* | --user=* | --settings=* | --diagnostics=*)
      take_once "${args[$i]}" ;;
    --cycles | --silence-seconds | --lis-drain-seconds | --mode | --user | --settings | --download | --diagnostics)
      [ "${args[$i]}" = --download ] || take_once "${args[$i]}"
      [ $((i + 1)) -lt "${#args[@]}" ] || refuse "${args[$i]} needs a value"
      i=$((i + 1)) ;;
    *) refuse "unknown argument '${args[$i]}'" ;;
  esac
  i=$((i + 1))
done
# The shortened cycle, as the simulator and the host take it, before anything is made.
cycle_ms="${VL_CYCLE_MS:-200}"
if ! [[ "$cycle_ms" =~ ^[0-9]{1,7}$ ]] || [ "$((10#$cycle_ms))" -lt 1 ] || [ "$((10#$cycle_ms))" -gt 3600000 ]; then
  echo "$0: VL_CYCLE_MS='$cycle_ms' cannot be used: the shortened cycle is a whole number of milliseconds from 1 to" \
    "3600000; nothing was done" >&2
  usage >&2
  exit 2
fi
cycle_ms=$((10#$cycle_ms))
root="$(cd "$(dirname "$0")/.." && pwd)"
dir=""
if [ -n "${VL_BUILD_DIR:-}" ]; then
  case "$VL_BUILD_DIR" in
    /*) dir="$VL_BUILD_DIR" ;;
    *) dir="$PWD/$VL_BUILD_DIR" ;;
  esac
  for program in host/varenlux-host tools/simulator/vl-analyser-sim tools/lissim/vl-lis-sim tools/paths/vl-paths \
    tools/maindb/vl-maindb; do
    if [ ! -x "$dir/$program" ]; then
      echo "$0: VL_BUILD_DIR=$VL_BUILD_DIR ($dir) holds no $program: not a build folder of this checkout" \
        "(scripts/build.sh makes one); nothing was done" >&2
      exit 2
    fi
  done
  dir="$(cd "$dir" && pwd)"
fi
data="${VL_DATA_DIR:-$root/data}"
# Absolute, so that every line of the summary works from wherever it is pasted.
case "$data" in /*) ;; *) data="$PWD/$data" ;; esac
# The settings store the host uses: the one the environment names, else the data folder's own.
settings="${VARENLUX1000_SETTINGS:-$data/VARENLUX1000.ini}"
case "$settings" in /*) ;; *) settings="$PWD/$settings" ;; esac
# Its values, as the programs take them (read_store_paths, then `setting KEY`).
. "$root/scripts/settingsfile.sh"
# A word for the shell, whatever it holds (spaces, quotes): the summary's lines work when pasted.
quoted() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
# What the runs write holds patient data: nothing for others; the group named by PATHS/DATA_GROUP in the
# data folder's settings may read, as the programs do it.
umask 077
lock="$data/VARENLUX1000.lock"
# What this start made before its run began (the folder, its lock file, runs/) is taken away again
# when it ends there: refused or stopped, it leaves the place as it found it.
made_folder=0
made_lock=0
made_runs=0
began=0
held=0
undo_start() {
  # Only under the lock: a folder another start holds is that start's.
  [ "$began" = 0 ] && [ "$held" = 1 ] || return 0
  [ "$made_runs" = 0 ] || rmdir "$data/runs" 2>/dev/null || true
  # The lock file goes with the folder only: one that stays may be another start's to take next.
  if [ "$made_folder" = 1 ] && [ -z "$(ls -A "$data" 2>/dev/null | grep -vx VARENLUX1000.lock || true)" ]; then
    [ "$made_lock" = 0 ] || rm -f "$lock"
    rmdir "$data" 2>/dev/null || true
  fi
}
trap undo_start EXIT
# A signal before the run began: said, and what was made taken away (a step under way ends first).
# Once the host has put the run's worklist in, that and the run's log stay (the next run is numbered
# after it): said so.
stopped_early() {
  if [ "$began" = 1 ]; then
    echo "$(date '+%F %T')  the run was stopped by $1 before the analyser simulator started; run $run's worklist" \
      "stays in the data folder $data and its log in $log, so the next run is numbered after it" | tee -a "$log" >&2
  else
    echo "$(date '+%F %T')  the run was stopped by $1 before the analyser simulator started; nothing was run" >&2
  fi
  exit "$2"
}
trap 'stopped_early "Ctrl-C (SIGINT)" 130' INT
trap 'stopped_early SIGTERM 143' TERM
trap 'stopped_early "a hang-up (SIGHUP)" 129' HUP
take_lock() {
  [ -e "$lock" ] || made_lock=1
  (umask 077 && : >>"$lock")
  exec 9>>"$lock"
  if ! flock -n 9; then
    echo "$(date '+%F %T')  the data folder $data is in use by another host (lock file $lock); nothing was done" >&2
    exit 8
  fi
  held=1
  export VL_DATA_LOCK_FD=9
}
# A folder that is there is taken at once: a second start on a busy folder builds nothing.
[ ! -d "$data" ] || take_lock

# The build keeps the machine's usual access; only what the runs write is held close.
if [ -z "$dir" ]; then
  (umask 022 && "$root/scripts/install-deps.sh")
  # The run, the windows its end message names and every other program the README and docs/ name under build/
  # (database creation, the line watcher, the benchmarks); the tests are built by run-tests.sh.
  dir="$(umask 022 && "$root/scripts/build.sh" varenlux-host vl-analyser-sim vl-lis-sim vl-paths vl-maindb vl-backup vl-backupruns vl-restoremarker vl-restoredkeys \
           vl-export vl-qcgraph vl-logview vl-batchprint vl-layouteditor vl-createdb vl-ipwatch vl_bench)"
fi
# The host options as the host will take them, and the settings store the run will use, before
# anything is made or started.
checked=0
"$dir/host/varenlux-host" --check-only --data "$data" "$@" 9>&- || checked=$?
if [ "$checked" -eq 14 ]; then
  echo "$0: this session's limits leave the run too little room (exit code 14; the host named the limit and how" \
    "far to raise it above); nothing was done" >&2
  exit 14
elif [ "$checked" -ne 0 ]; then
  echo "$0: the host refused to start with these options and settings store (exit code $checked; its reason is" \
    "above); nothing was done" >&2
  exit "$checked"
fi
# The analyser simulator plays the 30 s cycle: the host in mode 2 (the 45 s cycle) would find each of
# its tubes where the long cycle does not put them.
mode=0
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[$i]}" in
    --mode=*) mode="${args[$i]#--mode=}" ;;
    --mode) mode="${args[$((i + 1))]}" ;;
  esac
done
mode="${mode//[[:space:]]/}"
mode="${mode#[+-]}"
if [ "$((10#$mode))" -eq 2 ]; then
  echo "$0: --mode 2: the analyser simulator plays its demonstration in the 30 s cycle of modes 0 and 1 only," \
    "so the host in the 45 s cycle would find every tube out of place; nothing was done" >&2
  usage >&2
  exit 2
fi
if [ ! -d "$data" ]; then
  mkdir -p "$data"
  made_folder=1
  take_lock
fi
# The runs folder and its logs follow the access rule of what the programs write: vl-paths makes the
# folder, or brings it and its logs, by the group PATHS/DATA_GROUP of the store there is (none before the
# host made a new folder's store), says what the rule notes, and gives the rule's umask for the logs.
# What vl-paths says of the store (a moved or copied folder's store pointed at it) is said here too.
[ -d "$data/runs" ] || made_runs=1
runs_rule=0 runs_said="$(mktemp)"
runs_access="$(VARENLUX1000_SETTINGS="$settings" "$dir/tools/paths/vl-paths" --make-folder "$data/runs" 2>"$runs_said")" ||
  runs_rule=$?
runs_umask="$(sed -n 's/^UMASK=//p' <<<"$runs_access")"
if [ "$runs_rule" -ne 0 ] || [ -z "$runs_umask" ]; then
  cat "$runs_said" >&2 || true
  rm -f "$runs_said"
  echo "$0: the folder $data/runs cannot be made or brought to the data folder's access rule (vl-paths ended with exit" \
    "code $runs_rule; its reason is above); nothing was run" >&2
  exit 1
fi
cat "$runs_said"
rm -f "$runs_said"
umask "$runs_umask"
work="$(mktemp -d)"
trap 'rm -rf "$work"; undo_start' EXIT
# The folder prepared and this run's worklist put in whole by the host; its number is the data's next.
prepared=0
"$dir/host/varenlux-host" --data "$data" --demo-run next >"$work/prepare" 2>"$work/prepare-errors" || prepared=$?
run="$(sed -n 's/^demo run \([0-9][0-9]*\) worklist: .*/\1/p' "$work/prepare" | head -n 1)"
if [ "$prepared" -ne 0 ] || [ -z "$run" ]; then
  cat "$work/prepare" || true
  cat "$work/prepare-errors" >&2 || true
  echo "$(date '+%F %T')  the demonstration run was not started: the host ended with exit code $prepared" \
    "before the worklist was in; neither simulator was started" >&2
  [ "$prepared" -ne 0 ] || prepared=1
  exit "$prepared"
fi
log="$data/runs/run-$run-host.log"
# Logs of a run of this number that the data no longer holds (restored from older copies) are kept.
if [ -e "$log" ]; then
  earlier="earlier-$(date '+%Y%m%d-%H%M%S')"
  for file in "$data/runs/run-$run-"*.log; do mv "$file" "${file%.log}-$earlier.log"; done
  echo "the logs of an earlier run $run, which the data no longer holds, are kept as runs/run-$run-*-$earlier.log" \
    >>"$work/prepare"
fi
cat "$work/prepare" >"$log"
began=1
# From here a closed standard output (the reader of a pipe gone) must not end the script before its
# summary: what it writes there may fail.
trap '' PIPE
cat "$work/prepare" 2>/dev/null || true
cat "$work/prepare-errors" >&2 2>/dev/null || true

# The main database's counts (vl-maindb --summary, KEY=value lines) into `counts`; what it says when it
# cannot read them into `unread`, one line. Answers its exit code.
read_counts() {
  local code=0
  counts="$(VARENLUX1000_SETTINGS="$settings" ask_main_database "$dir" --summary "$@" 2>"$work/unread")" || code=$?
  unread="$(tr '\n' ' ' <"$work/unread" 2>/dev/null || true)"
  unread="${unread% }"
  return "$code"
}
# Where this run starts: its results are those made after the last one stored now (read through the key),
# and its printed reports the files written from now on. A database that cannot be read now starts
# nothing.
: >"$work/started"
if ! read_counts; then
  echo "$(date '+%F %T')  the main database could not be read before the run: ${unread:-vl-maindb said nothing};" \
    "neither simulator was started; run $run's worklist stays in the data folder $data and its log in $log, so" \
    "the next run is numbered after it" | tee -a "$log" >&2
  exit 1
fi
first_result="$(value_of LAST_RESULT "$counts")"
sends_before="$(value_of LIS_SENDS "$counts")"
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
echo "demo run $run: analyser simulator on $device, cycle $cycle_ms ms; LIS simulator on $lisdevice" 2>/dev/null || true
# The analyser simulator's commands (vl-analyser-sim: "off" and "on" switch it off and on, a fault name spoils
# its next status message) go to it as lines written into its command pipe while the run goes on.
echo "demo run $run: the analyser simulator takes commands (off, on, power, a fault name) as lines written into" \
  "$work/commands" 2>/dev/null || true

# Ctrl-C, SIGTERM or a hang-up stops the host as it stops itself: within its 5 s it sends and prints
# what finished before the stop, waits for the write under way, leaves the rest of the message in hand
# (and what did not fit in those 5 s) to the next start, says where it stopped, and the summary
# below still follows. The log's copy ignores the signal so that it keeps every line the host writes on
# its way out, and goes on into the log when the terminal's end of a pipe (`| tee log`, ended by the same
# Ctrl-C) has closed. The run's start says the data folder's
# setup again, up to this run's worklist, in words of its own (nothing copied now, the database kept,
# the worklist there already): the preparation above showed it, so only the log keeps it. A start that
# ends before its worklist line shows what of its setup the preparation did not say.
show_new() {
  local line setup=1
  local -a held=()
  local -A shown=()
  while IFS= read -r line; do [ -z "$line" ] || shown["$line"]=1; done <"$work/prepare"
  while IFS= read -r line || [ -n "$line" ]; do
    if [ "$setup" = 1 ]; then
      held+=("$line")
      case "$line" in "demo run "*" worklist: "*) setup=0; held=() ;; esac
      continue
    fi
    printf '%s\n' "$line" 2>/dev/null || true
  done
  for line in "${held[@]}"; do
    [ -n "$line" ] && [ -n "${shown["$line"]+x}" ] || printf '%s\n' "$line" 2>/dev/null || true
  done
}
mkfifo "$work/host-output"
(trap '' INT TERM HUP && tee -p "$log" <"$work/host-output" 9>&- | show_new) &
copier=$!
"$dir/host/varenlux-host" --data "$data" --device "$device" --demo-run "$run" --cycle-ms "$cycle_ms" \
  --lis-device "$lisdevice" "$@" >"$work/host-output" &
host=$!
stopped=""
# The host, a background job, ignores SIGINT: a Ctrl-C reaches it as the SIGTERM sent here, and the
# stop line says both; a hang-up is passed on as SIGTERM too. The first signal is the run's stop.
passed_on=""
stop_host() {
  [ -n "$stopped" ] || { stopped=$1; passed_on=$2; }
  kill -TERM "$host" 2>/dev/null || true
}
trap 'stop_host INT ", which this script passed on to the host as SIGTERM"' INT
trap 'stop_host TERM ""' TERM
trap 'stop_host HUP ", which this script passed on to the host as SIGTERM"' HUP
status=0
while :; do
  wait "$host" && status=0 || status=$?
  # A signal ends the wait early: the host is still on its way out.
  kill -0 "$host" 2>/dev/null || break
done
# A hang-up from here (the terminal closing as the host ended) leaves the summary to reach the run's log.
trap '' HUP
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
# A signal sent to the host itself, not through this script: the host's own stop line says so.
if [ -z "$stopped" ]; then
  case "$(grep -oE 'stopped by .*: the (rest of the )?message in hand' "$log" 2>/dev/null | tail -n 1 || true)" in
    *SIGHUP*) stopped=HUP ;;
    *SIGINT*) stopped=INT ;;
    *SIGTERM*) stopped=TERM ;;
  esac
  [ -z "$stopped" ] || say "$(date '+%F %T')  the host was stopped by a signal sent to it, not through this script"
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

# What the main database holds now, and of this run's results (those after `first_result`), in one
# snapshot: stored results, finished ones, samples, the demonstration runs whose samples it holds (a
# restored or cleaned-up folder holds fewer than its highest run number), reports owed, this run's
# finished and sent results, results waiting for the LIS, the LIS's acknowledgements booked.
counted=1
read_counts --after-result "$first_result" || counted=0
count() { value_of "$1" "$counts"; }
# Every dose this run stored, checked against its kit's curve for its count (KEY=value lines, a WRONG_DOSE
# line for each result that does not hold, exit code 3 when there is one).
doses_checked=1
doses_code=0
doses="$(VARENLUX1000_SETTINGS="$settings" ask_main_database "$dir" --check-doses --after-result "$first_result" \
           2>"$work/doses-unread")" || doses_code=$?
doses_unread="$(tr '\n' ' ' <"$work/doses-unread" 2>/dev/null || true)"
doses_unread="${doses_unread% }"
dose() { value_of "$1" "$doses"; }
[ "$doses_code" -eq 0 ] || [ "$doses_code" -eq 3 ] || doses_checked=0
# The places the settings name now (the host points those of a moved or copied folder at it).
VARENLUX1000_SETTINGS="$settings" read_store_paths "$dir" >/dev/null
print_folder="$(setting PRINT_TO_FOLDER)"
layouts="$(setting PATH_TO_REPORTS)"
backups="$(setting PATH_TO_BACKUPS)"
lis_line_log="$(setting PATH_TO_LISLOG)"
# What was printed and sent is counted from what the run left (the PDF files, the database's send
# counts), never from the host's end lines alone, which a host killed never writes. The reports of
# earlier runs the host printed late (a stop came before their print, or their print had failed), at its
# start or once the place took jobs again during the run, are not this run's: each line counts.
late=$(sed -n 's/.* \([0-9][0-9]*\) automatic reports printed late: .*/\1/p' "$log" 2>/dev/null |
         awk '{ sum += $1 } END { print sum + 0 }' || true)
late="${late:-0}"
# And those of the samples an earlier run had loaded and left in process, which this run closed and printed.
left_late=$( (grep -c 'report printed late (an earlier run left its sample in process): ' "$log" 2>/dev/null || true) | tail -n 1)
late=$((late + ${left_late:-0}))
# The host's count at its end where it wrote one, else its line for each report.
host_printed=$(sed -n 's/.* \([0-9][0-9]*\) reports printed; events logged.*/\1/p' "$log" 2>/dev/null | tail -n 1 || true)
[ -n "$host_printed" ] || host_printed=$( (grep -c 'report printed: .*; printed to ' "$log" 2>/dev/null || true) | tail -n 1)
host_printed="${host_printed:-0}"
files=$( (find "$print_folder" -maxdepth 1 -iname '*.pdf' -newer "$work/started" 2>/dev/null || true) | wc -l)
late_said=""
[ "$late" -eq 0 ] || late_said=" (and $late late reports of earlier runs)"
# Where the host said printed reports go: PDF files in the print folder the settings name are counted
# there for this run; anything else (a CUPS queue, the folder "printouts" when no queue takes them, no
# printer, the default queue as each print finds it) is named as the host said it, with the count of
# this run's reports the host said it printed.
where=$(sed -n 's/.*printed reports go to //p' "$log" 2>/dev/null | tail -n 1 || true)
case "$where" in
  *"(no printer queue: "*) folder_named=0 ;;
  "PDF files in "*) folder_named=1 ;;
  *) folder_named=0 ;;
esac
if [ "$folder_named" = 1 ] && [ -n "$print_folder" ]; then
  printed=$((files > late ? files - late : 0))
else
  printed=$((host_printed > late ? host_printed - late : 0))
fi
# The LIS's acknowledgements while the host ran: this run's results, and those earlier runs still owed it
# (tagged, or left unjudged by a stop while the LIS was on). The host says each acknowledgement as it comes
# ("LIS: results acknowledged by the LIS[ and booked]: 12, 13"); the main database's send counts, read
# before and after, also count what a killed host booked and never said. A purge beside the run deletes
# acknowledged results, and the counts' difference then falls short, even below zero: the larger of the two
# is taken, never below 0.
acknowledged=""
said_acknowledged=$(sed -n 's/.*LIS: results acknowledged by the LIS\( and booked\)\{0,1\}: //p' "$log" 2>/dev/null |
                      awk -F', ' '{ sum += NF } END { print sum + 0 }' || true)
said_acknowledged="${said_acknowledged:-0}"
sends_after="$(count LIS_SENDS)"
if [ "$counted" = 1 ] && [ -n "$sends_before" ] && [ -n "$sends_after" ]; then
  acknowledged=$((sends_after - sends_before))
  [ "$acknowledged" -ge "$said_acknowledged" ] || acknowledged=$said_acknowledged
elif [ "$said_acknowledged" -gt 0 ]; then
  acknowledged=$said_acknowledged
fi
# Whether the host ran its LIS manager (the lab's configuration may have no LIS), as it said at its start.
lis_ran=0
! grep -q 'LIS: LIS manager \(started\|running without\)' "$log" 2>/dev/null || lis_ran=1
# A run that printed nothing it owed, or whose finished results never reached the LIS that was waiting
# for them, says so before anything else and ends non-zero (a stopped run was not given its time); one
# that left reports owed says so too. The job ends with one exit code, which the summary names: a stop's,
# else the host's, else the first of these in the order the usage lists them.
unread_failed=0
wrong_doses=0
none_printed=0
none_sent=0
owed=0
[ "$counted" = 1 ] && [ "$doses_checked" = 1 ] || unread_failed=1
[ "$doses_checked" = 0 ] || [ "$doses_code" -ne 3 ] || wrong_doses=1
[ "$counted" = 0 ] || owed=$(count REPORTS_OWED)
# Samples left in process at the run's end (the analyser's run cut short: switched off and on, its line
# away): counted, and the first of them named as vl-maindb names them.
in_process=0
in_process_named=""
if [ "$counted" = 1 ]; then
  in_process=$(count IN_PROCESS)
  in_process="${in_process:-0}"
  in_process_named=$(sed -n 's/^IN_PROCESS_SAMPLE=//p' <<<"$counts" | paste -sd '|' - | sed 's/|/, /g')
  named_count=$(grep -c '^IN_PROCESS_SAMPLE=' <<<"$counts" || true)
  named_count="${named_count:-0}"
  [ "$in_process" -le "$named_count" ] || in_process_named="$in_process_named and $((in_process - named_count)) more"
fi
if [ "$counted" = 1 ] && [ -z "$stopped" ] && [ "$printed" -eq 0 ] && [ "$owed" -gt 0 ]; then none_printed=1; fi
if [ "$counted" = 1 ] && [ -z "$stopped" ] && [ "$lis_ran" = 1 ] && [ "$(count FINISHED_AFTER)" -gt 0 ] &&
  [ "$(count SENT_AFTER)" -eq 0 ]; then
  none_sent=1
fi
failed=0
if [ "$unread_failed" = 1 ]; then failed=1
elif [ "$wrong_doses" = 1 ]; then failed=17
elif [ "$none_printed" = 1 ]; then failed=11
elif [ "$none_sent" = 1 ]; then failed=12
elif [ -z "$stopped" ] && [ "$in_process" -gt 0 ]; then failed=18
elif [ -z "$stopped" ] && [ "$owed" -gt 0 ]; then failed=13
fi
case "$stopped" in
  HUP) code=129 ;;
  INT) code=130 ;;
  TERM) code=143 ;;
  *) if [ "$status" -ne 0 ]; then code=$status; else code=$failed; fi ;;
esac
# "; exit code N" after the line whose code the job ends with, and after no other.
ends_with() { [ "$1" != "$code" ] || printf '; exit code %s' "$1"; }
case "$stopped" in
  HUP) say "$(date '+%F %T')  the run was stopped by a hang-up (SIGHUP: the terminal or the connection closed)$passed_on;" \
         "the host ended with exit code $status$(ends_with 129)" ;;
  INT) say "$(date '+%F %T')  the run was stopped by Ctrl-C (SIGINT)$passed_on; the host ended with exit code $status$(ends_with 130)" ;;
  TERM) say "$(date '+%F %T')  the run was stopped by SIGTERM; the host ended with exit code $status$(ends_with 143)" ;;
esac
programs="$dir/programs"
say ""
if [ -z "$stopped" ] && [ "$status" -ne 0 ]; then
  if [ "$status" -gt 128 ] && signal_name=$(kill -l "$((status - 128))" 2>/dev/null); then
    say "FAILED: the host was ended by SIG$signal_name before its end lines; what it stored, printed and sent is counted" \
      "below from the data folder$(ends_with "$status")"
  elif [ "$status" -eq 16 ]; then
    say "FAILED: the analyser's line went away during the run and was not back as the same device (the host's stop line" \
      "names it and why): the run is not finished; once the line is back, starting the host again on this data folder" \
      "asks the analyser for what it missed and finishes the run$(ends_with 16)"
  else
    say "FAILED: the host ended with exit code $status (the log above and the event log say why)$(ends_with "$status")"
  fi
fi
if [ "$counted" = 0 ]; then
  say "FAILED: the main database could not be read for this summary, so what this run stored, printed and sent is" \
    "not counted: ${unread:-vl-maindb said nothing}$(ends_with 1)"
elif [ "$doses_checked" = 0 ]; then
  say "FAILED: the main database could not be read for this summary, so this run's stored doses are not checked" \
    "against their kits' curves: ${doses_unread:-vl-maindb said nothing}$(ends_with 1)"
fi
if [ "$wrong_doses" = 1 ]; then
  say "FAILED: $(dose WRONG) of the $(dose CHECKED) doses this run stored are not the ones their kits' curves give for" \
    "their counts: wrong results, each named below$(ends_with 17)"
  while IFS= read -r wrong; do
    case "$wrong" in WRONG_DOSE=*) say "  wrong dose: ${wrong#WRONG_DOSE=}" ;; esac
  done <<<"$doses"
fi
if [ "$none_printed" = 1 ]; then
  say "FAILED: no report of this run was printed: $owed automatic reports are owed (the log above and" \
    "the event log say why)$(ends_with 11)"
fi
if [ "$none_sent" = 1 ]; then
  say "FAILED: none of the $(count FINISHED_AFTER) results this run finished was sent to the LIS ($(count WAITING_FOR_LIS)" \
    "waiting for it; the LIS configuration's automatic sending decides which go)$(ends_with 12)"
fi
# Samples the run left in process (the analyser's run cut short) are closed by the next main job on this
# folder before its run (a demonstration's), or taken up by the host's next start: a run that left any is not done.
if [ -z "$stopped" ] && [ "$in_process" -gt 0 ]; then
  say "NOT DONE: $in_process samples are left in process, loaded but not all their results measured (the analyser's" \
    "run did not finish while the host ran; named below): the next main job on this data folder (scripts/run-main.sh" \
    "again) closes a demonstration's before its run and says so$(ends_with 18)"
fi
# Reports still owed once the host ended (a print that failed, or one the stop cut on a printer service
# that did not answer) print at its next start on this folder: a run that left any is not done.
if [ -z "$stopped" ] && [ "$owed" -gt 0 ] && [ "$none_printed" = 0 ]; then
  say "NOT DONE: $owed automatic reports are still owed (the log above and the event log say why): they print at" \
    "the host's next start on this data folder (scripts/run-main.sh again)$(ends_with 13)"
fi
say "Data folder: $(quoted "$data")"
say "  databases: VARENLUX1000.db (main), VARENLUX1000Errors.db (event log), VARENLUX1000Languages.db"
say "  settings: $(quoted "$settings")"
if [ "$counted" = 1 ]; then
  say "  stored results: $(count RESULTS) ($(count FINISHED) finished) of $(count SAMPLES) samples, over" \
    "$(count DEMO_RUNS) demonstration run(s)"
else
  say "  stored results: not read (see above)"
fi
if [ "$doses_checked" = 1 ]; then
  dose_notes=""
  [ "$(dose WITHOUT_DOSE)" -eq 0 ] || dose_notes=", $(dose WITHOUT_DOSE) finished results without a dose (adjustor readings, results not reportable)"
  [ "$(dose NOT_OF_A_CURVE)" -eq 0 ] || dose_notes="$dose_notes, $(dose NOT_OF_A_CURVE) indices of no kit curve"
  if [ "$(dose CHECKED)" -eq 0 ]; then
    say "  doses: this run stored none$dose_notes"
  elif [ "$wrong_doses" = 1 ]; then
    say "  doses: $(dose WRONG) of the $(dose CHECKED) doses this run stored are not the ones their kits' curves give" \
      "for their counts (named above)$dose_notes"
  else
    say "  doses: each of the $(dose CHECKED) doses this run stored is the one its kit's curve gives for its" \
      "count$dose_notes"
  fi
else
  say "  doses: not checked against the kits' curves (see above)"
fi
# The analyser taken up again while the host ran, and of those take-ups the ones that found a new run of
# the analyser (switched off and on): the host says so of the take-up's reason (its numbering began again
# at 1), of the samples the new run interrupted, or of the tube positions it could not take up.
read -r taken_up new_runs < <(awk '
  /The analyser is taken up again as at a start \(/ { taken++; seen = 0 }
  /began a new run|: it was switched off and on;/ { if (taken && !seen) { fresh++; seen = 1 } }
  END { print taken + 0, fresh + 0 }' "$log" 2>/dev/null || echo "0 0")
taken_up="${taken_up:-0}"
new_runs="${new_runs:-0}"
if [ "$new_runs" -gt 0 ]; then
  say "  the analyser was switched off and on $new_runs time(s) while the host ran: each time it began a new run, which" \
    "the host took up (the log says when)"
fi
if [ "$taken_up" -gt "$new_runs" ]; then
  say "  the analyser was taken up again $((taken_up - new_runs)) time(s) without a new run seen (its line away, quiet at" \
    "its run's end, or switched off and on with nothing in process; the log says why each time)"
fi
# This run's results measured, closed as interrupted and never measured apart.
if [ "$counted" = 1 ] && { [ "$taken_up" -gt 0 ] || [ "$(count INTERRUPTED_AFTER)" -gt 0 ] ||
  [ "$(count UNMEASURED_AFTER)" -gt 0 ]; }; then
  say "  this run's results: $(count FINISHED_AFTER) measured, $(count INTERRUPTED_AFTER) closed as interrupted (never" \
    "measured: the analyser began a new run), $(count UNMEASURED_AFTER) not measured by the run's end"
fi
waiting_again=$(sed -n 's/.*wait again for their cups on the worklist (\(.*\)); the tray played again.*/\1/p' "$log" 2>/dev/null || true)
if [ -n "$waiting_again" ]; then
  while IFS= read -r names; do
    say "  put back on the worklist by a new run of the analyser, to wait for their cups: $names"
  done <<<"$waiting_again"
fi
if [ "$counted" = 1 ] && [ "$(count PENDING)" -gt 0 ]; then
  say "  samples on the worklist waiting for their cups now: $(count PENDING) (a tray played again measures them under" \
    "their names; the next main job on this data folder removes a demonstration's before its run)"
fi
# What the host did before this run with the unfinished work earlier runs left (closed a demonstration's,
# or left a lab's own as it is), as its preparation said it.
while IFS= read -r earlier_work; do
  say "  before this run: $earlier_work"
done < <(grep -E '^(earlier demonstration runs .* this run closed them|unfinished work of earlier runs left as it is)' \
           "$work/prepare" 2>/dev/null || true)
# Samples this run stored without an accession number: nothing names their specimen, so their results
# are held from the LIS (the event log names each).
if [ "$counted" = 1 ] && [ "$(count NAMELESS_AFTER)" -gt 0 ]; then
  say "  samples of this run without an accession number: $(count NAMELESS_AFTER) (their results are held from the" \
    "LIS, nothing names their specimen; the event log names each)"
fi
if [ "$counted" = 1 ] && [ "$in_process" -gt 0 ]; then
  say "  samples left in process at the run's end (loaded, not all their results measured): $in_process ($in_process_named)"
fi
if [ "$folder_named" = 1 ] && [ -n "$print_folder" ]; then
  say "  reports this run printed (PDF) in $(quoted "$print_folder"): $printed$late_said"
else
  say "  printed reports go to ${where:-where the host did not say (its log $(quoted "$log") has no line for it)}"
  say "  reports this run printed: $printed$late_said"
  # Where each went, as the host said of it ("report printed: ...; printed to PLACE"): each place once,
  # in the order first used (a queue, or the folder "printouts" when no queue took a report).
  places=()
  while IFS= read -r place; do
    known=0
    for seen in "${places[@]}"; do [ "$seen" != "$place" ] || known=1; done
    [ "$known" = 1 ] || places+=("$place")
  done < <(sed -n 's/.*report printed: .*; printed to //p' "$log" 2>/dev/null || true)
  for place in "${places[@]}"; do say "  reports printed in this run went to $place"; done
fi
[ "$owed" -eq 0 ] || say "  reports owed: $owed, to be printed at the host's next start on this data folder, where its" \
  "reports go then (this run's went to ${where:-where the host did not say})"
say "  report layouts: $(quoted "$layouts")"
say "  backup copies: $(quoted "$backups")"
if [ "$counted" = 1 ]; then
  owed_judgement=""
  [ "$(count OWED_A_JUDGEMENT)" -eq 0 ] ||
    owed_judgement=", $(count OWED_A_JUDGEMENT) finished results still to be judged for automatic sending (at the next start with the LIS on)"
  say "  LIS: ${acknowledged:-an unknown number of} results acknowledged by the LIS during this run (this run's and any" \
    "that earlier runs still owed it); $(count SENT_AFTER) of this run's results sent, $(count WAITING_FOR_LIS) tagged and" \
    "waiting for the LIS$owed_judgement"
else
  say "  LIS: what was acknowledged and sent not read (see above)"
fi
if [ -n "$lis_line_log" ]; then lis_line_log_said="$(quoted "$lis_line_log")"; else lis_line_log_said="none (PATH_TO_LISLOG not set)"; fi
say "  LIS log: $(quoted "$lislog") (what the LIS received); the workstation's LIS line log: $lis_line_log_said"
say "  this run's log: $(quoted "$log")"
say ""
say "Each window on this data (a display is needed; QT_QPA_PLATFORM=offscreen draws them nowhere):"
with_settings="VARENLUX1000_SETTINGS=$(quoted "$settings")"
say "  results export:      $with_settings $(quoted "$programs/export/vl-export")"
say "  QC graph:            $with_settings $(quoted "$programs/controlchart/vl-qcgraph")"
say "  event log:           $with_settings $(quoted "$programs/logviewer/vl-logview")"
say "  batch print:         $with_settings $(quoted "$programs/reportbatch/vl-batchprint")"
say "  report layout:       $with_settings $(quoted "$programs/layouteditor/vl-layouteditor")"
say "  backup window:       $with_settings $(quoted "$programs/backup/vl-backup")"
say "Backup copies of the databases (into PATHS/PATH_TO_BACKUPS of $(quoted "$settings"), now $(quoted "$backups")), without a window:"
say "  $with_settings $(quoted "$programs/backup/vl-backup") --run"
exit "$code"
