#!/usr/bin/env bash
# Prints a report through a real CUPS queue: starts a private cupsd (its own configuration, spool and
# socket in a temporary folder) with a cups-pdf printer as its default queue, runs the queue tests of
# `test_binary` (those `filter` names, CupsQueueTest.* unless given) against it and stops the cupsd
# again. Where cupsd cannot run, it says why and the test counts as skipped (exit code 77).
set -u
test_binary=$1
filter=${2:-CupsQueueTest.*}
skip() { echo "SKIPPED: $*"; exit 77; }

command -v cupsd >/dev/null 2>&1 || skip "cupsd is not installed (Debian package cups)"
command -v lpadmin >/dev/null 2>&1 || skip "lpadmin is not installed (Debian package cups-client)"
[ -e /usr/lib/cups/backend/cups-pdf ] || skip "the cups-pdf backend is not installed (Debian package printer-driver-cups-pdf)"
[ "$(id -u)" = 0 ] || skip "the cups-pdf backend only runs under a cupsd started as root"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd
[ -f "$ppd" ] || skip "the cups-pdf printer description $ppd is missing"

# A folder of this run's own under the temporary folder; the filters and the backend run as the
# unprivileged user of cupsd, so where that user cannot reach it, under /tmp.
work=$(mktemp -d -t vl-cups.XXXXXX)
chmod 755 "$work"
if command -v runuser >/dev/null 2>&1 && id lp >/dev/null 2>&1 && ! runuser -u lp -- test -x "$work"; then
  rmdir "$work"
  work=$(mktemp -d -p /tmp vl-cups.XXXXXX)
fi
mkdir -p "$work"/spool "$work"/cache "$work"/state "$work"/log "$work"/tmp
# The filters and the backend run as the unprivileged user of cupsd: they must reach the spool.
chmod 755 "$work" "$work"/spool "$work"/cache "$work"/state "$work"/log
chmod 1777 "$work"/tmp
socket="$work/cups.sock"
cat > "$work/cupsd.conf" <<CONF
Listen $socket
LogLevel warn
# The scheduler's own timing as a lab's has it: a job that has just completed may be listed for a while
# without its name and time, and is found all the same (it is asked for by its number).
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat > "$work/cups-files.conf" <<CONF
ServerRoot $work
RequestRoot $work/spool
CacheDir $work/cache
StateDir $work/state
TempDir $work/tmp
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
SystemGroup root
CONF

cupsd -f -c "$work/cupsd.conf" -s "$work/cups-files.conf" &
cupsd_pid=$!
cleanup() {
  kill "$cupsd_pid" 2>/dev/null
  wait "$cupsd_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 1 100); do
  [ -S "$socket" ] && break
  kill -0 "$cupsd_pid" 2>/dev/null || skip "cupsd did not start: $(tail -n 3 "$work/log/error_log" 2>/dev/null)"
  sleep 0.1
done
[ -S "$socket" ] || skip "cupsd opened no socket within 10 seconds"
export CUPS_SERVER="$socket"
lpadmin -p VLPDF -E -v cups-pdf:/ -P "$ppd" || skip "lpadmin could not add the cups-pdf queue"
lpadmin -d VLPDF || skip "lpadmin could not make the queue the default"

# Where cups-pdf writes: its Out setting, ${HOME} standing for the home of the job's owner (this
# account) as the password database gives it: the backend looks the owner up, and the HOME of this
# process plays no part.
owner=$(id -un)
home=$(getent passwd "$owner" | cut -d: -f6)
[ -n "$home" ] || skip "the account $owner has no home in the password database"
out=$(sed -n 's/^Out[[:space:]]\+//p' /etc/cups/cups-pdf.conf 2>/dev/null | tail -n 1)
out=${out:-'${HOME}/PDF'}
out=${out//'${HOME}'/$home}
echo "$(date +%T) cupsd $cupsd_pid on $socket, queue VLPDF writes to $out"
# That folder is the job owner's, shared with any other run of this test on the machine at the same
# time (cups-pdf names the file after the report, whatever HOME or TMPDIR a run has): the runs take
# turns under one lock for the machine, in a folder only root writes (the test runs as root).
command -v flock >/dev/null 2>&1 || skip "flock is not installed (Debian package util-linux)"
lock=/run/vl-cups-queue.lock
[ -d /run ] && [ -w /run ] || lock=/tmp/vl-cups-queue.lock
exec 9>>"$lock" || { echo "cannot open the lock file $lock"; exit 1; }
flock -w 240 9 || { echo "another run of this test held $lock for 240 s"; exit 1; }
# What the run makes there goes again, whatever the outcome: the PDFs that were not there before, and
# the folders it had to make.
made=()
for level in "$(dirname "$out")" "$out"; do
  [ -d "$level" ] || made=("$level" "${made[@]}")
done
mkdir -p "$out"
earlier=$(find "$out" -maxdepth 1 -type f -name '*.pdf' -printf '%f\n' | sort)
VL_CUPS_OUT="$out" "$test_binary" --gtest_filter="$filter" 9>&-
status=$?
while IFS= read -r name; do
  rm -f -- "$out/$name"
done < <(find "$out" -maxdepth 1 -type f -name '*.pdf' -printf '%f\n' | sort | comm -13 <(printf '%s\n' "$earlier") -)
for folder in "${made[@]}"; do rmdir -- "$folder" 2>/dev/null; done
[ $status -eq 0 ] || { echo "--- cupsd error log"; cat "$work/log/error_log" 2>/dev/null; }
exit $status
