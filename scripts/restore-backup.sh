#!/usr/bin/env bash
# Puts the three databases back as the backup copies have them: the newest copy of each (or those of the
# moment named) from the backup folder replaces the database the settings store names, and the files it
# replaces, with their -wal and -shm files, are kept in a folder beside them. The data folder's lock is
# held throughout, so that no host runs on a database while it is replaced.
set -euo pipefail
. "$(dirname "$0")/settingsfile.sh"
usage() {
  cat <<'USAGE'
usage: scripts/restore-backup.sh [--list] [--from STAMP]
Restores the main database, the event log and the languages database from the backup copies in
PATHS/PATH_TO_BACKUPS of the settings store: the newest copy of each, or the copies made at STAMP.
The databases replaced, with their -wal and -shm files, are kept in before-restore-<time> beside the main
database. End the host and close every program on the data first: a host holding the data folder makes
it refuse.
  --list        list the backup copies there are and do nothing
  --from STAMP  the copies of this backup run (the 14 digits of their names, YYYYMMDDHHMMSS, or their
                first digits, such as the day; each database's newest copy from then on up to the next run)
  -h, --help    this text
The settings store: VARENLUX1000_SETTINGS, else $XDG_CONFIG_HOME/VARENLUX1000/VARENLUX1000.ini (~/.config
without XDG_CONFIG_HOME); after scripts/run-main.sh, VARENLUX1000_SETTINGS=data/VARENLUX1000.ini. The
settings file itself is in no backup: it stays as it is.
Exit codes: 0 done, 1 nothing restored (no copies, a file that cannot be read or written), 2 a command
line it cannot use, 8 the data folder is in use by a host.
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

# The copies of one database: NAME, the 14 digits of their moment, .bak; oldest first.
copies_of() { (cd "$backups" && ls -1) | grep -E "^$1[0-9]{14}\.bak\$" | sort || true; }
if [ "$list" = 1 ]; then
  echo "backup copies in $backups:"
  for name in "${names[@]}"; do
    echo "  $name: $(copies_of "$name" | sed "s/^$name\([0-9]*\)\.bak\$/\1/" | tr '\n' ' ')"
  done
  exit 0
fi

# The copy of each database: its newest, or its newest from the moment named (a run copies the three
# within seconds, so the first copy of each at or after the moment is that run's).
chosen=()
for name in "${names[@]}"; do
  if [ -z "$stamp" ]; then
    copy="$(copies_of "$name" | tail -n 1)"
  else
    copy="$(copies_of "$name" | awk -v from="$name$stamp" '$0 >= from' | head -n 1)"
  fi
  [ -n "$copy" ] || fail "no backup copy of $name in $backups${stamp:+ from $stamp on}"
  [ -r "$backups/$copy" ] || fail "the backup copy $backups/$copy cannot be read"
  # A whole database: the engine reads it through.
  check="$(sqlite3 -readonly "$backups/$copy" "PRAGMA quick_check" 2>&1 | head -n 1 || true)"
  [ "$check" = ok ] || fail "the backup copy $backups/$copy is not a whole database: $check"
  chosen+=("$copy")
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
# All or none: on a failure or a stop, each database moved aside goes back to its place, and what was
# copied in its stead is removed.
put_back() {
  trap '' INT TERM
  local target file
  for target in "${targets[@]}"; do
    [ -d "$target.restoring" ] || rm -f "$target.restoring" || true
    [ -e "$aside/$(basename "$target")" ] || continue
    rm -f "$target" || true
    for file in "$aside/$(basename "$target")"*; do
      mv "$file" "$(dirname "$target")/" || echo "$0: $file could not be put back; move it into $(dirname "$target") by hand" >&2
    done
  done
  rmdir "$aside" 2>/dev/null || true
  echo "$0: $1; the databases are as they were, nothing was restored" >&2
  exit "$2"
}
trap 'put_back "stopped by Ctrl-C (SIGINT)" 130' INT
trap 'put_back "stopped by SIGTERM" 143' TERM
for i in "${!targets[@]}"; do
  for file in "${targets[$i]}" "${targets[$i]}-wal" "${targets[$i]}-shm" "${targets[$i]}-journal"; do
    [ ! -e "$file" ] || mv "$file" "$aside/" || put_back "$file could not be moved into $aside" 1
  done
done
for i in "${!targets[@]}"; do
  # Copied beside its place first and renamed into it: a copy cut short (a full disk) is never taken
  # for the database.
  part="${targets[$i]}.restoring"
  if ! cp -T "$backups/${chosen[$i]}" "$part" || ! sync "$part" || ! mv -T "$part" "${targets[$i]}"; then
    put_back "${targets[$i]} could not be restored from $backups/${chosen[$i]}" 1
  fi
done
trap - INT TERM
for i in "${!targets[@]}"; do echo "${targets[$i]} restored from $backups/${chosen[$i]}"; done
echo "the databases replaced (with their -wal and -shm files) are in $aside; the settings file $settings is as it was"
