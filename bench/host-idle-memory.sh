#!/usr/bin/env bash
# bench/host-idle-memory.sh DATA_DIR CYCLES [EVERY]: the host program of the build folder (VL_BUILD_DIR,
# default build/) on DATA_DIR (prepared by the host as at any start; made when missing) against the
# analyser simulator's idle cycles (a healthy analyser with nothing loaded), both on the shortened cycle
# VL_CYCLE_MS (default 5 ms), for CYCLES status messages. The host's resident memory (VmRSS of
# /proc/PID/status) is sampled when the host says its first cycle, every EVERY-th one (default 10000) and the last,
# into DATA_DIR.idle-memory, one line a sample ("cycle N rss_kb R" and the time). Prints one line: the
# resident memory at the first and the last sample, the growth per cycle between them, and the load
# average at the start. The host's output goes to DATA_DIR.idle.log, the simulator's to DATA_DIR.sim.log.
set -euo pipefail
usage() { echo "usage: bench/host-idle-memory.sh DATA_DIR CYCLES [EVERY] (CYCLES and EVERY whole numbers from 1)" >&2; }
if [ "$#" -lt 2 ] || [ "$#" -gt 3 ]; then
  [ "$#" -eq 0 ] || [ "${1#-}" = "$1" ] || echo "bench/host-idle-memory.sh: unknown option: $1" >&2
  usage
  exit 2
fi
case "$1" in -*) echo "bench/host-idle-memory.sh: unknown option: $1" >&2; usage; exit 2 ;; esac
for value in "$2" "${3:-1}"; do
  if ! [[ "$value" =~ ^[1-9][0-9]{0,8}$ ]]; then
    echo "bench/host-idle-memory.sh: not a whole number from 1: $value" >&2
    usage
    exit 2
  fi
done
cycles="$2"
every="${3:-10000}"
cycle_ms="${VL_CYCLE_MS:-5}"
if ! [[ "$cycle_ms" =~ ^[1-9][0-9]{0,6}$ ]]; then
  echo "VL_CYCLE_MS='$cycle_ms' cannot be used: a whole number of milliseconds from 1" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VL_BUILD_DIR:-$root/build}"
for program in host/varenlux-host tools/simulator/vl-analyser-sim; do
  if [ ! -x "$build/$program" ]; then
    echo "$build holds no $program (scripts/build.sh varenlux-host vl-analyser-sim makes them)" >&2
    exit 2
  fi
done
mkdir -p "$1"
data="$(cd "$1" && pwd)"
out="$data.idle-memory"
log="$data.idle.log"
work="$(mktemp -d)"
: >"$out"
load="$(cut -d' ' -f1-3 /proc/loadavg)"

mkfifo "$work/commands" "$work/host-output"
# Held open for the simulator's standard input: it ends when told "quit".
exec 3<>"$work/commands"
setsid "$build/tools/simulator/vl-analyser-sim" --cycle-ms "$cycle_ms" <&3 >"$work/device" 2>"$data.sim.log" &
simulator=$!
host=""
cleanup() {
  [ -z "$host" ] || kill -TERM "$host" 2>/dev/null || true
  [ -z "$host" ] || wait "$host" 2>/dev/null || true
  echo quit >&3 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$simulator" 2>/dev/null || break; sleep 0.1; done
  kill -TERM -- "-$simulator" 2>/dev/null || true
  wait "$simulator" 2>/dev/null || true
  exec 3>&-
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
for _ in $(seq 50); do [ -s "$work/device" ] && break; sleep 0.1; done
device="$(head -n 1 "$work/device")"
if [ -z "$device" ]; then echo "the analyser simulator did not start; see $data.sim.log" >&2; exit 1; fi

# A hundred cycles more than sampled, so that the host runs on as it did when the last sample is taken.
"$build/host/varenlux-host" --data "$data" --device "$device" --cycle-ms "$cycle_ms" --cycles $((cycles + 100)) \
  >"$work/host-output" 2>&1 &
host=$!
sample() {
  local rss
  rss="$(awk '/^VmRSS:/ {print $2}' "/proc/$host/status" 2>/dev/null || true)"
  [ -z "$rss" ] || echo "cycle $1 rss_kb $rss at $(date +%T)" >>"$out"
}
# The progress line of a cycle: "DATE TIME cycle N of CYCLES: ...".
progress='^[0-9-]+ [0-9:.]+ cycle ([0-9]+) of '
while IFS= read -r line; do
  printf '%s\n' "$line" >>"$log"
  if [[ "$line" =~ $progress ]]; then
    n="${BASH_REMATCH[1]}"
    if [ "$n" = 1 ] || [ "$n" = "$cycles" ] || [ $((n % every)) = 0 ]; then sample "$n"; fi
  fi
done <"$work/host-output"
status=0
wait "$host" || status=$?
host=""
if [ "$status" != 0 ]; then echo "the host ended with exit code $status; see $log" >&2; exit 1; fi
first="$(head -n 1 "$out")"
last="$(tail -n 1 "$out")"
if [ -z "$first" ] || [ "$first" = "$last" ]; then echo "fewer than two samples; see $log" >&2; exit 1; fi
awk -v f="$first" -v l="$last" -v load="$load" 'BEGIN {
  split(f, a, " "); split(l, b, " ");
  printf "host resident %.1f MB at cycle %d, %.1f MB at cycle %d: %.2f bytes a cycle; load average at start %s\n",
    a[4] / 1024, a[2], b[4] / 1024, b[2], (b[4] - a[4]) * 1024 / (b[2] - a[2]), load }'
