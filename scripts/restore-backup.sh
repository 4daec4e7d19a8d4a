#!/usr/bin/env bash
# Puts the three databases back as one backup run's copies have them: the newest run's (or that of the
# moment named) copies from the backup folder replace the databases the settings store names, and the
# files they replace, with their -wal and -shm files, are kept in a folder beside them. The data
# folder's lock and the backup folder's lock are held throughout, so that no host runs on a database
# while it is replaced and no backup run removes a copy while it is restored.
set -euo pipefail
. "$(dirname "$0")/settingsfile.sh"
usage() {
  cat <<'USAGE'
usage: scripts/restore-backup.sh [--list] [--from STAMP]
Restores the main database, the event log and the languages database from the backup copies of one
backup run in PATHS/PATH_TO_BACKUPS of the settings store: the newest run, or the run of STAMP. A run is
the main database's copy and the copies of the others made with it (from its moment up to the next
main database copy's); a run without exactly one copy of each is refused, naming the moments.
The databases replaced, with their -wal and -shm files, are kept in before-restore-<time> beside the main
database; all are put back when the restore fails or is stopped. End the host and close every program on
the data first: a host holding the data folder, or a backup run working in the backup folder, makes it
refuse.
  --list        list the backup copies and the backup runs there are and do nothing
  --from STAMP  the first backup run with a copy from STAMP on (the 14 digits of the copies' names,
                YYYYMMDDHHMMSS, or their first digits, such as the day)
  -h, --help    this text
The settings store: VARENLUX1000_SETTINGS, else $XDG_CONFIG_HOME/VARENLUX1000/VARENLUX1000.ini (~/.config
without XDG_CONFIG_HOME); after scripts/run-main.sh, VARENLUX1000_SETTINGS=data/VARENLUX1000.ini. The
settings file itself is in no backup: it stays as it is.
Exit codes: 0 done, 1 nothing restored (no copies, no one run to restore, a file that cannot be read or
written), 2 a command line it cannot use, 8 the data folder is in use by a host or the backup folder by a
backup run; stopped by SIGHUP, SIGINT or SIGTERM: 129, 130, 143 (nothing restored).
USAGE
  echo "The settings store now: $(programs_settings)"
}
refuse() { echo "$0: $1" >&2; usage >&2; exit 2; }
fail() { echo "$0: $1; nothing was restored" >&2; exit 1; }

list=0 stamp=""
while [ "$#" -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    --list) list=1; shift ;;
    --from)
      [ "$#" -ge 2 ] || refuse "--from needs a value"
      [[ "$2" =~ ^[0-9]{1,14}$ ]] || refuse "--from takes the digits of a copy's moment (YYYYMMDDHHMMSS or its start), not '$2'"
      stamp="$2"; shift 2 ;;
    --from=*) set -- --from "${1#--from=}" "${@:2}" ;;
    *) refuse "unknown argument '$1'" ;;
  esac
done

use_programs_settings
backups="$(setting PATH_TO_BACKUPS)"
[ -n "$backups" ] || fail "the settings file $settings names no backup folder (PATHS/PATH_TO_BACKUPS)"
[ -d "$backups" ] || fail "the backup folder $backups (PATHS/PATH_TO_BACKUPS of $settings) is not there"
names=() targets=()
for key in PATH_TO_MAINDB PATH_TO_ERRORSDB PATH_TO_LANGDB; do
  target="$(setting "$key")"
  [ -n "$target" ] || fail "the settings file $settings names no PATHS/$key"
  names+=("$(basename "${target%.*}")")
  targets+=("$target")
done

# The moments of one database's copies (NAME, the 14 digits of their moment, .bak), oldest first.
copies_of() { (cd "$backups" && ls -1) | grep -E "^$1[0-9]{14}\.bak\$" | sort || true; }
moments_of() { copies_of "$1" | sed "s/^$1\([0-9]*\)\.bak\$/\1/"; }

# The backup runs: each main database copy and the copies of the other databases made with it, those
# from its moment up to the next main database copy's (a run names its copies by its moment; copies
# of an earlier build's run are a second or so later than its main database's).
mapfile -t mains < <(moments_of "${names[0]}")
others_of_run() { # the moments of database $1's copies of run $2 (an index into mains)
  local next="${mains[$(($2 + 1))]:-99999999999999z}"
  moments_of "$1" | awk -v from="${mains[$2]}" -v to="$next" '$0 >= from && $0 < to'
}
if [ "$list" = 1 ]; then
  echo "backup copies in $backups:"
  for name in "${names[@]}"; do
    echo "  $name: $(moments_of "$name" | tr '\n' ' ')"
  done
  echo "backup runs (the main database's copy, then those made with it):"
  for i in "${!mains[@]}"; do
    line="  ${mains[$i]}:"
    for name in "${names[@]:1}"; do
      made="$(others_of_run "$name" "$i" | paste -sd ' ' -)"
      line+=" $name ${made:-(none)};"
    done
    echo "$line"
  done
  exit 0
fi
# The backup folder's lock (the one a backup run takes on the folder itself), held until the end: a run
# at the same time would rotate away the copies being restored.
exec 8<"$backups" || fail "the backup folder $backups cannot be opened"
if ! flock -n 8; then
  echo "$0: a backup run is working in the backup folder $backups; wait for it to end; nothing was restored" >&2
  exit 8
fi

[ "${#mains[@]}" -gt 0 ] || fail "no backup copy of ${names[0]} in $backups"

# The run restored: the newest, or the first that holds a copy from the moment named on.
run=""
for i in "${!mains[@]}"; do
  newest="${mains[$i]}"
  for name in "${names[@]:1}"; do
    last="$(others_of_run "$name" "$i" | tail -n 1)"
    [[ -z "$last" || ! "$last" > "$newest" ]] || newest="$last"
  done
  if [ -z "$stamp" ] || [[ ! "$newest" < "$stamp" ]]; then
    run="$i"
    if [ -n "$stamp" ]; then break; fi
  fi
done
[ -n "$run" ] || fail "no backup copy in $backups from $stamp on"

# One copy of each database from that run, each a whole database, or nothing is restored. The engine
# reads each through as a file that cannot change (no -wal or -shm is made or read beside it).
as_uri() { local path="${1//%/%25}"; path="${path//\?/%3f}"; printf 'file:%s?immutable=1' "${path//#/%23}"; }
chosen=("${names[0]}${mains[$run]}.bak")
for name in "${names[@]:1}"; do
  mapfile -t found < <(others_of_run "$name" "$run")
  [ "${#found[@]}" -gt 0 ] || fail "the backup run of ${mains[$run]} (the copy of ${names[0]}) has no copy of $name (none from \
${mains[$run]} up to the next run${mains[$((run + 1))]:+, ${mains[$((run + 1))]}})"
  [ "${#found[@]}" = 1 ] || fail "the backup run of ${mains[$run]} (the copy of ${names[0]}) has ${#found[@]} copies of $name \
(${found[*]}): which one was made with it cannot be told"
  chosen+=("$name${found[0]}.bak")
done
for copy in "${chosen[@]}"; do
  [ -r "$backups/$copy" ] || fail "the backup copy $backups/$copy cannot be read"
  check="$(sqlite3 "$(as_uri "$backups/$copy")" "PRAGMA quick_check" 2>&1 | head -n 1 || true)"
  [ "$check" = ok ] || fail "the backup copy $backups/$copy is not a whole database: $check"
done

# The data folder's lock (the one the host takes), held until the end.
folder="$(dirname "${targets[0]}")"
lock="$folder/VARENLUX1000.lock"
umask 077
exec 9>>"$lock" || fail "the lock file $lock cannot be opened"
if ! flock -n 9; then
  echo "$0: the data folder $folder is in use by another host (lock file $lock); end it first; nothing was restored" >&2
  exit 8
fi

# The files replaced go aside, each database with its -wal and -shm files: a -wal left beside a restored
# database would be read into it as if it were its own.
aside="$folder/before-restore-$(date '+%Y%m%d-%H%M%S')"
mkdir "$aside" || fail "the folder $aside cannot be made"
# All or none: on a failure, a stop or any other end before the last database is in place, each
# database moved aside goes back to its place, and what was copied in its stead is removed (a database
# that was not there before is not there after either).
phase=aside finished=0
put_back() {
  trap '' INT TERM HUP
  trap - EXIT
  local target file
  for target in "${targets[@]}"; do
    [ -d "$target.restoring" ] || rm -f "$target.restoring" || true
    if compgen -G "$aside/$(basename "$target")*" >/dev/null; then
      rm -f "$target" || true
      for file in "$aside/$(basename "$target")"*; do
        mv "$file" "$(dirname "$target")/" || echo "$0: $file could not be put back; move it into $(dirname "$target") by hand" >&2
      done
    elif [ "$phase" = copy ] && [ -e "$target" ]; then
      # Nothing was there before: whatever is there now was restored.
      rm -f "$target" || echo "$0: $target, restored before the restore stopped, could not be removed; remove it by hand" >&2
    fi
  done
  rmdir "$aside" 2>/dev/null || true
  echo "$0: $1; the databases are as they were, nothing was restored" >&2
  exit "$2"
}
trap 'put_back "stopped by Ctrl-C (SIGINT)" 130' INT
trap 'put_back "stopped by SIGTERM" 143' TERM
trap 'put_back "stopped by a hang-up (SIGHUP: the terminal or the connection closed)" 129' HUP
trap 'status=$?; [ "$finished" = 1 ] || put_back "ended before every database was restored (exit code $status)" "$((status == 0 ? 1 : status))"' EXIT
for i in "${!targets[@]}"; do
  for file in "${targets[$i]}" "${targets[$i]}-wal" "${targets[$i]}-shm" "${targets[$i]}-journal"; do
    [ ! -e "$file" ] || mv "$file" "$aside/" || put_back "$file could not be moved into $aside" 1
  done
done
phase=copy
for i in "${!targets[@]}"; do
  # Copied beside its place first and renamed into it: a copy cut short (a full disk) is never taken
  # for the database.
  part="${targets[$i]}.restoring"
  if ! cp -T "$backups/${chosen[$i]}" "$part" || ! sync "$part" || ! mv -T "$part" "${targets[$i]}"; then
    put_back "${targets[$i]} could not be restored from $backups/${chosen[$i]}" 1
  fi
done
finished=1
trap - INT TERM HUP EXIT
for i in "${!targets[@]}"; do echo "${targets[$i]} restored from $backups/${chosen[$i]}"; done
echo "the databases replaced (with their -wal and -shm files) are in $aside; the settings file $settings is as it was"
