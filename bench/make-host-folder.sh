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
usage() { echo "usage: bench/make-host-folder.sh GROWN_FOLDER HOST_FOLDER" >&2; }
if [ "$#" -ne 2 ]; then
  usage
  exit 2
fi
for arg in "$@"; do
  case "$arg" in
    -*) echo "$0: unknown option '$arg' (it takes none)" >&2; usage; exit 2 ;;
  esac
done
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
# A folder left half made (a full disk, an interrupted copy) would pass for a host folder: it goes.
trap 'status=$?; if [ "$status" -ne 0 ]; then rm -rf "$host"; echo "$0: $host not made (see above); nothing of it is left" >&2; fi' EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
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
