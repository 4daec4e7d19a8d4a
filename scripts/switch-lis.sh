#!/usr/bin/env bash
# Switches the LIS line of the workstation on or off: the LIS configuration of the main database that the
# settings store names (PATHS/PATH_TO_MAINDB), so that nobody has to write SQL for it. The host reads it at
# its next start. Every value is checked before anything is written, and the change is one transaction.
set -euo pipefail
. "$(dirname "$0")/settingsfile.sh"
usage() {
  cat <<'USAGE'
usage: scripts/switch-lis.sh on --port N [--baud RATE] [--line PDS] [--send KINDS]
       scripts/switch-lis.sh off
Switches the LIS line of the main database named by the settings store on or off; the host takes it at
its next start. Either choice is the lab's (kept in LISChoices): a demonstration run of scripts/run-main.sh
keeps it.
  on            the LIS manager runs beside the host (IC_LISMode 1, IC_LISActive)
  off           no LIS (IC_LISMode 0)
  --port N      the serial port: N is /dev/ttyS<N-1> (IC_LISComPort, 1 to 99); the settings value
                LIS_SERIAL_DEVICE of section PATHS, where set, names the device instead
  --baud RATE   1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200 (IC_LISBaudRate; default 9600)
  --line PDS    parity (N, E, O), data bits (7, 8), stop bits (1, 2) (IC_LISConnStr; default N81)
  --send KINDS  the kinds whose finished results go to the LIS by themselves, comma-separated from
                patients, controls, adjustments, verifiers, or none (default: all four)
  -h, --help    this text
The settings store: VARENLUX1000_SETTINGS, else $XDG_CONFIG_HOME/VARENLUX1000/VARENLUX1000.ini (~/.config
without XDG_CONFIG_HOME); after scripts/run-main.sh, VARENLUX1000_SETTINGS=data/VARENLUX1000.ini.
Exit codes: 0 done, 1 the settings or the main database cannot be read or written (or the database holds
not exactly one configuration row, or is of an earlier build the host has not yet brought up to date), 2 a
command line it cannot use.
USAGE
  echo "The settings store now: $(programs_settings)"
}
refuse() { echo "$0: $1" >&2; usage >&2; exit 2; }
fail() { echo "$0: $1" >&2; exit 1; }

# The command line, whole, before anything is read or written.
[ "$#" -gt 0 ] || refuse "on or off is missing"
case "$1" in
  -h | --help) usage; exit 0 ;;
  on | off) switch="$1"; shift ;;
  *) refuse "unknown argument '$1' (on or off first)" ;;
esac
port="" baud=9600 line=N81 send="patients,controls,adjustments,verifiers"
while [ "$#" -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --port | --baud | --line | --send)
      [ "$switch" = on ] || refuse "$1 belongs to 'on'"
      [ "$#" -ge 2 ] || refuse "$1 needs a value"
      case "$1" in
        --port) port="$2" ;;
        --baud) baud="$2" ;;
        --line) line="$2" ;;
        --send) send="$2" ;;
      esac
      shift 2 ;;
    *) refuse "unknown argument '$1'" ;;
  esac
done
if [ "$switch" = on ]; then
  [ -n "$port" ] || refuse "on needs --port N"
  [[ "$port" =~ ^[1-9][0-9]?$ ]] || refuse "--port takes a port number from 1 to 99, not '$port'"
  case "$baud" in 1200 | 2400 | 4800 | 9600 | 19200 | 38400 | 57600 | 115200) ;; *) refuse "--baud takes 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200, not '$baud'" ;; esac
  [[ "${line^^}" =~ ^[NEO][78][12]$ ]] || refuse "--line takes parity N, E or O, data bits 7 or 8 and stop bits 1 or 2 (such as N81), not '$line'"
  line="${line^^}"
  patients=0 controls=0 adjustments=0 verifiers=0
  if [ "$send" != none ]; then
    # Kinds separated by single commas, each a word: an empty kind, a line break or any other control
    # character is refused, not cut off.
    [[ "$send" =~ ^[a-z]+(,[a-z]+)*$ ]] ||
      refuse "--send takes patients, controls, adjustments, verifiers or none, separated by commas, not $(printf '%q' "$send")"
    IFS=, read -r -a kinds <<<"$send"
    for kind in "${kinds[@]}"; do
      case "$kind" in
        patients) patients=-1 ;;
        controls) controls=-1 ;;
        adjustments) adjustments=-1 ;;
        verifiers) verifiers=-1 ;;
        *) refuse "--send takes patients, controls, adjustments, verifiers or none, not '$kind'" ;;
      esac
    done
  fi
fi

use_programs_settings
database="$(setting PATH_TO_MAINDB)"
[ -n "$database" ] || fail "the settings file $settings names no main database (PATHS/PATH_TO_MAINDB); the host sets it when it prepares a data folder"
[ -f "$database" ] && [ -w "$database" ] || fail "the main database $database (PATHS/PATH_TO_MAINDB of $settings) is not a file that can be written"

# The record of the lab's LIS choices (LISChoices) tells a lab's choice, on or off, from a folder that
# never had a LIS: a demonstration run switches on its own LIS only in the latter. A database of an
# earlier build has no such record until the host has brought it up to date.
record="$(sqlite3 -readonly -cmd ".timeout 10000" "$database" \
  "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name = 'LISChoices'" 2>&1)" ||
  fail "the main database $database could not be read: $record"
[ "$record" = 1 ] || fail "the main database $database was made by an earlier build and has no record of the lab's LIS \
choices (LISChoices): start the host once on its data folder, which brings it up to date, and run this again; nothing was changed"

# Every value was checked above: only numbers and the three letters of the line go into the statement.
if [ "$switch" = on ]; then
  mode=1
  values="IC_LISMode = 1, IC_LISActive = -1, IC_LISComPort = $port, IC_LISBaudRate = $baud, IC_LISConnStr = '$line', \
IC_LISAutoSendPat = $patients, IC_LISAutoSendCtl = $controls, IC_LISAutoSendAdj = $adjustments, IC_LISAutoSendVer = $verifiers"
  said="the LIS is on: port $port (/dev/ttyS$((port - 1)), unless PATHS/LIS_SERIAL_DEVICE names a device), $baud baud, $line; sent by themselves: ${send//,/, }"
else
  mode=0
  values="IC_LISMode = 0"
  said="the LIS is off"
fi
# One transaction, waiting up to 10 s for a host that is writing. It changes the configuration row and
# records the choice only when there is exactly one row, and answers how many there are: with none or
# several, nothing is changed.
one="(SELECT COUNT(*) FROM VarenluxConfiguration) = 1"
rows="$(sqlite3 -bail -cmd ".timeout 10000" "$database" "BEGIN IMMEDIATE; SELECT COUNT(*) FROM VarenluxConfiguration; \
UPDATE VarenluxConfiguration SET $values WHERE $one; \
INSERT INTO LISChoices (LISChoice_Mode, LISChoice_MadeUTC) SELECT $mode, strftime('%Y-%m-%dT%H:%M:%SZ', 'now') WHERE $one; \
COMMIT;" 2>&1)" || fail "the main database $database could not be changed: $rows"
[ "$rows" = 1 ] || fail "the main database $database holds $rows LIS configuration rows (VarenluxConfiguration), where it \
needs exactly one; nothing was changed"
echo "$said (main database $database); the host takes it at its next start"
