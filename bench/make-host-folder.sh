#!/usr/bin/env bash
# bench/make-host-folder.sh GROWN_FOLDER HOST_FOLDER: makes a host data folder (for scripts/run-main.sh and
# bench/host-run.sh) from a folder that build/bench/vl-grow-data grew: the three databases copied under the
# host's file names, every stored finished result marked as taken by the LIS once and every automatic report
# as printed, as in a lab whose LIS took its results and whose printer printed its reports over the years. The
# grower's rows went through the schema's triggers, which note every finished result as still to send and
# every finished sample as owed its report; the demonstration turns automatic sending and printing on, so
# without this its first start would hand every stored result to the LIS and print every sample's report.
# HOST_FOLDER must not exist yet. Needs the sqlite3 shell (Debian package sqlite3).
set -euo pipefail
if [ "$#" -ne 2 ]; then
  echo "usage: bench/make-host-folder.sh GROWN_FOLDER HOST_FOLDER" >&2
  exit 2
fi
grown="$1"
host="$2"
for db in main.db errors.db languages.db; do
  if [ ! -f "$grown/$db" ]; then
    echo "$0: $grown/$db is not there (GROWN_FOLDER must be one that vl-grow-data made)" >&2
    exit 2
  fi
done
if [ -e "$host" ]; then
  echo "$0: $host exists already; name a new folder" >&2
  exit 2
fi
command -v sqlite3 >/dev/null || { echo "$0: the sqlite3 shell is needed (Debian package sqlite3)" >&2; exit 1; }
stamp() { echo "$(date '+%Y-%m-%d %H:%M:%S') $*" >&2; }
mkdir -p "$host"
stamp "copying $grown/main.db to $host/VARENLUX1000.db"
cp "$grown/main.db" "$host/VARENLUX1000.db"
cp "$grown/errors.db" "$host/VARENLUX1000Errors.db"
cp "$grown/languages.db" "$host/VARENLUX1000Languages.db"
stamp "marking the stored results as sent once and the reports as printed (a while on millions of results)"
sqlite3 "$host/VARENLUX1000.db" <<'SQL'
.bail on
BEGIN;
UPDATE Results SET Res_LISSendCount = 1 WHERE Res_Status >= 20 AND Res_LISSendCount = 0;
DELETE FROM SampleAutoPrintsDue;
DELETE FROM AdjustmentAutoPrintsDue;
COMMIT;
SQL
left="$(sqlite3 "$host/VARENLUX1000.db" \
  "SELECT (SELECT COUNT(*) FROM ResultAutoSendsDue) || ' results to judge for sending, ' || (SELECT COUNT(*) FROM SampleAutoPrintsDue) || ' samples owed a report'")"
stamp "$host is ready: $left"
