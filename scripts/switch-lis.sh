#!/usr/bin/env bash
# Switches the LIS line of the workstation on or off: the LIS configuration of the main database that the
# settings store names (PATHS/PATH_TO_MAINDB), so that nobody has to write SQL for it. The host reads it at
# its next start. Every value is checked before anything is read or written; the change is made by the
# build's vl-maindb, as every program opens the database, in one transaction.
set -euo pipefail
. "$(dirname "$0")/settingsfile.sh"
. "$(dirname "$0")/optiononce.sh"
usage() {
  cat <<'USAGE'
usage: scripts/switch-lis.sh on --port N [--baud RATE] [--line PDS] [--send KINDS]
       scripts/switch-lis.sh off
Switches the LIS line of the main database named by the settings store on or off; the host takes it at
its next start. Either choice is the lab's (kept in LISChoices): a demonstration run of scripts/run-main.sh
keeps it.
  on            the LIS manager runs beside the host (IC_LISMode 1, IC_LISActive)
  off           no LIS (IC_LISMode 0): a result that finishes while it is off is never sent by itself, also
                after the LIS is switched on again (what was owed while it was on still goes)
  --port N      the serial port: N is /dev/ttyS<N-1> (IC_LISComPort, 1 to 99); the settings value
                LIS_SERIAL_DEVICE of section PATHS, where set, names the device instead
  --baud RATE   1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200 (IC_LISBaudRate; default 9600)
  --line PDS    parity (N, E, O), data bits (7, 8), stop bits (1, 2) (IC_LISConnStr; default N81)
  --send KINDS  the kinds whose finished results go to the LIS by themselves, comma-separated from
                patients, controls, adjustments, verifiers, or none (default: all four)
  -h, --help    this text
Each option is given once. The settings store: VARENLUX1000_SETTINGS, else $XDG_CONFIG_HOME/VARENLUX1000/VARENLUX1000.ini (~/.config
without XDG_CONFIG_HOME); after scripts/run-main.sh, VARENLUX1000_SETTINGS=data/VARENLUX1000.ini.
Exit codes: 0 done, 1 the settings or the main database cannot be read or written (a full disk is said as
one; or the database holds not exactly one configuration row, or is of an earlier build the host has not yet
brought up to date), 2 a command line it cannot use.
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
      take_once "$1"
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
  if [ "$send" != none ]; then
    # Kinds separated by single commas, each a word: an empty kind, a line break or any other control
    # character is refused, not cut off.
    [[ "$send" =~ ^[a-z]+(,[a-z]+)*$ ]] ||
      refuse "--send takes patients, controls, adjustments, verifiers or none, separated by commas, not $(printf '%q' "$send")"
    IFS=, read -r -a kinds <<<"$send"
    for kind in "${kinds[@]}"; do
      case "$kind" in
        patients | controls | adjustments | verifiers) ;;
        *) refuse "--send takes patients, controls, adjustments, verifiers or none, not '$kind'" ;;
      esac
    done
  fi
fi

# The store as the scripts read it (a value of more than one line is refused), then the change through
# vl-maindb: it opens the main database the store names as every program does (a full disk is said as
# one, naming the file), refuses a database of another build than its own or one without exactly one
# configuration row, changes the row and records the lab's choice (LISChoices) in one transaction, waiting
# for a host that is writing as the programs do, and says what it set in which database.
use_programs_settings
if [ "$switch" = on ]; then
  asked=(--lis on --port "$port" --baud "$baud" --line "$line" --send "$send")
else
  asked=(--lis off)
fi
code=0
ask_main_database "" "${asked[@]}" || code=$?
[ "$code" -eq 0 ] || fail "the LIS was not switched $switch (vl-maindb ended with exit code $code; its reason is above)"
