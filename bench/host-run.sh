#!/usr/bin/env bash
# bench/host-run.sh DATA_DIR: one demonstration run of the main job (scripts/run-main.sh) on DATA_DIR with
# the build folder as it is (VL_BUILD_DIR, default build/), sampling the resident memory of the run's host
# (the main job's child on the analyser's line) every 0.2 s from /proc. Prints one line: the host's peak
# resident memory (VmHWM), the time from the host's start (its process start time, to the clock tick) to
# its first cycle line, and the load average. The run's own output goes to DATA_DIR.run.log, the samples
# (with the host's process id) to DATA_DIR.measure.
set -euo pipefail
if [ "$#" -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: bench/host-run.sh DATA_DIR (an existing data folder)" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
data="$(cd "$1" && pwd)"
out="$data.measure"
log="$data.run.log"
: >"$out"
load="$(cut -d' ' -f1-3 /proc/loadavg)"
VL_BUILD_DIR="${VL_BUILD_DIR:-$root/build}" VL_DATA_DIR="$data" "$root/scripts/run-main.sh" >"$log" 2>&1 &
job=$!
trap 'kill -TERM "$job" 2>/dev/null || true' INT TERM
host=""
peak=0
started=""
while kill -0 "$job" 2>/dev/null; do
  # The run's own host: the main job's child on the analyser's line. Its other hosts of the same folder
  # (the options' check, the worklist's preparation) come and go before it and are never sampled.
  if [ -z "$host" ]; then host="$(pgrep -P "$job" -f -- "/varenlux-host --data .* --device " | head -n 1 || true)"; fi
  if [ -n "$host" ] && [ -r "/proc/$host/status" ]; then
    if [ -z "$started" ]; then
      # Field 22 of /proc/PID/stat: the start in clock ticks after boot (the name, field 2, has no space here).
      ticks="$(awk '{print $22}' "/proc/$host/stat")"
      boot="$(awk '/^btime/ {print $2}' /proc/stat)"
      started="$(awk -v b="$boot" -v t="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN {printf "%.3f", b + t / hz}')"
    fi
    hwm="$(awk '/VmHWM/ {print $2}' "/proc/$host/status" 2>/dev/null || true)"
    rss="$(awk '/VmRSS/ {print $2}' "/proc/$host/status" 2>/dev/null || true)"
    [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak="$hwm"
    echo "$(date +%T.%N | cut -c1-12) pid=$host rss_kb=$rss hwm_kb=$hwm" >>"$out"
  fi
  sleep 0.2
done
wait "$job" || true
first="$(grep -m1 -E '^[0-9-]+ [0-9:.]+ cycle 1( of |/)' "$log" | cut -d' ' -f1-2 || true)"
if [ -z "$started" ] || [ -z "$first" ]; then
  echo "no host start or no first cycle seen; see $log" >&2
  exit 1
fi
firstEpoch="$(date -d "$first" +%s.%N)"
echo "peak_hwm_kb=$peak" >>"$out"
awk -v f="$firstEpoch" -v s="$started" -v p="$peak" -v l="$load" \
  'BEGIN {printf "host peak resident %.1f MB; start to first cycle %.2f s; load average at start %s\n", p / 1024, f - s, l}'
