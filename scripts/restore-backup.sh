#!/usr/bin/env bash
# Puts the three databases back as one backup run's copies have them: the newest run's (or that of the
# moment named) copies from the backup folder replace the databases the settings store names, and the
# files they replace, with their -wal and -shm files, are kept in a folder beside them. The data
# folder's lock and the backup folder's lock are held throughout, so that no host runs on a database
# while it is replaced and no backup run removes a copy while it is restored. A backup run is its data
# folder's: a run another data folder made (one copied from this one, sharing its backup folder) is never
# restored here.
# While databases are set aside, the file restore-under-way in the data folder says so (what was set
# aside, from which run): every start refuses the folder while it is there, and --finish or --undo
# completes or undoes a restore that was cut short (a SIGKILL, a power cut).
set -euo pipefail

# Ended before anything was set aside: nothing to put back, but the end is said. Once the databases are
# being set aside, `put_back` (below) takes over.
aside="" making_aside="" finished=0 own_end=0
ended() { # the reason, the exit code
  trap '' INT TERM HUP
  trap - EXIT
  if [ -n "$aside" ]; then put_back "$1" "$2"; fi
  # A stop while the aside folder was being made: it holds nothing yet.
  if [ -n "$making_aside" ] && [ -d "$making_aside" ]; then rmdir "$making_aside" 2>/dev/null || true; fi
  echo "$0: $1; nothing was restored" >&2
  exit "$2"
}
trap 'ended "stopped by Ctrl-C (SIGINT)" 130' INT
trap 'ended "stopped by SIGTERM" 143' TERM
trap 'ended "stopped by a hang-up (SIGHUP: the terminal or the connection closed)" 129' HUP
# Any other end (a signal the script does not trap, such as SIGUSR1 or SIGPIPE, or a command that failed
# unforeseen) while databases are set aside puts them back too; the script's own ends say their reason.
# (bash ends by such a signal after the trap, whatever exit code the trap gives.)
# A command holds one command substitution at most (one nested in it runs in its own shell): bash (5.2)
# cannot run a trap that falls between two of one command's, and would end with exit code 2, not the stop.
unforeseen() { echo "a command failed unforeseen, or a signal it does not stop on (such as SIGUSR1, SIGALRM or SIGPIPE) ended it (last exit code $1)"; }
trap 'status=$?; [ "$finished" = 1 ] || [ "$own_end" = 1 ] || ended "ended before every database was restored: $(unforeseen "$status")" "$((status == 0 ? 1 : status))"' EXIT

. "$(dirname "$0")/settingsfile.sh"
. "$(dirname "$0")/optiononce.sh"
usage() {
  cat <<'USAGE'
usage: scripts/restore-backup.sh [--list] [--from STAMP [--another-folders-run]] | --finish | --undo
Restores the main database, the event log and the languages database from the backup copies of one
backup run in PATHS/PATH_TO_BACKUPS of the settings store: the run of this data folder made last (runs are
ordered by when they were made, not by the time in their names), or the run of STAMP. A run is the main database's copy and the copies of the others made with it (from its moment up
to the next main database copy's); a run without exactly one copy of each is refused, naming the moments.
A backup run is the data folder's that made it: a run of another data folder (one copied from this one,
or this one's original, with the same backup folder, one whose backups go into this one's, or one made from
a disk image of this one, which has its id: a folder lists the runs it made in VARENLUX1000.folder) is refused,
naming both folders; runs of earlier builds, which do not say their folder, and the runs a backup folder
inside the data folder came with from the folder it was copied from are taken as this folder's. Where
which run was made last cannot be told (a run of an earlier build named after a numbered one), name the
run with --from. Without --from, a run older than runs made after it under the same id by another folder
(this folder as it was before it was put back from an older archive, or a workstation set up from a disk
image of it) is not restored: those runs are named, and the run to restore is to be named with --from.
The databases replaced, with their -wal and -shm files, are kept in before-restore-<time> beside the main
database; all are put back when the restore fails or is stopped. End the host and close every program on
the data first: a host holding the data folder, or a backup run working in the backup folder, makes it
refuse.
While the databases are set aside, the file restore-under-way in the data folder names them and the run;
every start refuses the folder while it is there. A restore cut short (killed, a power cut) leaves it:
  --finish      completes that restore from the run it names
  --undo        puts back the databases it set aside, removing what was restored in their stead
Each checks the databases are in their places or in the folder the marker names first, and every file it
put back after, and otherwise keeps the marker, naming what is missing. A marker neither can use (empty,
cut, edited by hand: a run, or an aside folder directly in the data folder, it does not name) is refused,
saying what to check and put back by hand before removing it.
  --list        list the backup copies and the backup runs there are (in the order they were made) and do nothing
  --from STAMP  the first backup run with a copy from STAMP on (the 14 digits of the copies' names,
                YYYYMMDDHHMMSS, or their first digits, such as the day; a month, day, hour, minute or
                second no clock shows is refused)
  --another-folders-run
                with --from: restore the run named even though it is not this data folder's (refused
                without it, naming the folder that made it): its databases replace this folder's as
                any restore's do. For a run this folder does not list though it carries the folder's
                id, or the id it had before: this folder put back from an archive older than its last
                backup runs, whose later runs it so takes back (or a workstation set up from a disk
                image of this one, whose data it would so take)
  -h, --help    this text
The settings store: VARENLUX1000_SETTINGS, else $XDG_CONFIG_HOME/VARENLUX1000/VARENLUX1000.ini (~/.config
without XDG_CONFIG_HOME); after scripts/run-main.sh, VARENLUX1000_SETTINGS=data/VARENLUX1000.ini. The
settings file itself is in no backup: it stays as it is.
Exit codes: 0 done, 1 nothing restored (no copies, no one run of this folder to restore, a file that cannot
be read or written, a restore cut short to finish or undo first; for --finish and --undo: not done), 2 a
command line it cannot use, 8 the data folder is in use by a host or the backup folder by a backup run;
stopped by SIGHUP, SIGINT or SIGTERM: 129, 130, 143 (nothing restored).
USAGE
  echo "The settings store now: $(programs_settings)"
}
refuse() { own_end=1; echo "$0: $1" >&2; usage >&2; exit 2; }
# What an end before anything was changed says: for --finish and --undo, that nothing was done.
unchanged() { if [ "${mode:-restore}" = restore ]; then echo "nothing was restored"; else echo "--${mode} did nothing"; fi; }
fail() { own_end=1; echo "$0: $1; $(unchanged)" >&2; exit 1; }
busy() { own_end=1; echo "$0: $1; $(unchanged)" >&2; exit 8; }
# Who holds the lock (flock) on a file or folder, as far as the system tells: the process /proc/locks
# names, with its account and command.
lock_holder() {
  local dev inode pid="" account="" command=""
  if dev="$(stat -L -c %d -- "$1" 2>/dev/null)" && inode="$(stat -L -c %i -- "$1" 2>/dev/null)"; then
    pid="$(awk -v id="$(printf '%02x:%02x:%s' $(((dev >> 8) & 0xfff)) $(((dev & 0xff) | ((dev >> 12) & 0xfff00))) "$inode")" \
      '$2 == "FLOCK" && $6 == id { print $5; exit }' /proc/locks 2>/dev/null || true)"
  fi
  if [ -z "$pid" ] || [ "$pid" -le 0 ] 2>/dev/null; then printf 'a process the system does not name'; return 0; fi
  account="$(ps -o user= -p "$pid" 2>/dev/null || true)"
  command="$(ps -o args= -p "$pid" 2>/dev/null || true)"
  printf 'process %s of the account %s (%s)' "$pid" "${account:-that cannot be read}" "${command:-its command cannot be read}"
}
folder_held() { busy "the data folder $folder is in use: its lock file $1 is held by $(lock_holder "$1") (a host, or a program \
holding the lock); end it first"; }
backups_held() { busy "the backup folder $1 is held by $(lock_holder "$1") (a backup run, or a program holding the folder's \
lock); wait until it has let go of it"; }

# Why the digits $1 (1 to 14) are the start of no moment a copy can be named by (a month 00 or 13, a day
# the month has not, an hour 24, a minute or second 60); answers 1 with the reason on standard output then.
moment_problem() {
  local digits="$1" field name width from to value low high i
  local -a fields=("year 4 0 9999" "month 2 1 12" "day 2 1 31" "hour 2 0 23" "minute 2 0 59" "second 2 0 59")
  for field in "${fields[@]}"; do
    read -r name width from to <<<"$field"
    [ -n "$digits" ] || return 0
    value="${digits:0:$width}" digits="${digits:$width}"
    # A field cut short stands for the values it starts: some of them in its range.
    low="$((10#$value))" high="$((10#$value))"
    for ((i = ${#value}; i < width; i++)); do low="$((low * 10))" high="$((high * 10 + 9))"; done
    if [ "$high" -lt "$from" ] || [ "$low" -gt "$to" ]; then echo "its $name ${value} is no $name"; return 1; fi
    if [ "$name" = day ] && [ "${#value}" = 2 ] && ! date -d "${1:0:4}-${1:4:2}-${value}" >/dev/null 2>&1; then
      echo "its day ${value} is not in the month ${1:4:2} of ${1:0:4}"
      return 1
    fi
  done
}

list=0 stamp="" mode=restore another=0
while [ "$#" -gt 0 ]; do
  case "$1" in
    -h | --help) own_end=1; usage; exit 0 ;;
    --list) take_once "$1"; list=1; shift ;;
    --finish | --undo)
      take_once "$1"
      [ "$mode" = restore ] || [ "$mode" = "${1#--}" ] || refuse "--finish and --undo exclude each other"
      mode="${1#--}"; shift ;;
    --from)
      take_once "$1"
      [ "$#" -ge 2 ] || refuse "--from needs a value"
      [[ "$2" =~ ^[0-9]{1,14}$ ]] || refuse "--from takes the digits of a copy's moment (YYYYMMDDHHMMSS or its start), not '$2'"
      why="$(moment_problem "$2")" || refuse "--from takes the digits of a copy's moment (YYYYMMDDHHMMSS or its start), not '$2': $why"
      stamp="$2"; shift 2 ;;
    --from=*) set -- --from "${1#--from=}" "${@:2}" ;;
    --another-folders-run) take_once "$1"; another=1; shift ;;
    *) refuse "unknown argument '$1'" ;;
  esac
done
if [ "$mode" != restore ] && { [ "$list" = 1 ] || [ -n "$stamp" ] || [ "$another" = 1 ]; }; then
  refuse "--$mode takes no other option: the run is the one the restore cut short named"
fi
[ "$another" = 0 ] || [ -n "$stamp" ] || refuse "--another-folders-run takes the run --from names: name it with --from"
[ "$another" = 0 ] || [ "$list" = 0 ] || refuse "--another-folders-run restores the run --from names; --list restores nothing"


absolute() { case "$1" in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$PWD" "$1" ;; esac; }
own_end=1
use_programs_settings
own_end=0
settings="$(absolute "$settings")"
backups="$(setting PATH_TO_BACKUPS)"
names=() targets=() keys=(PATH_TO_MAINDB PATH_TO_ERRORSDB PATH_TO_LANGDB)
for key in "${keys[@]}"; do
  target="$(setting "$key")"
  [ -n "$target" ] || fail "the settings file $settings names no PATHS/$key"
  names+=("$(basename "${target%.*}")")
  targets+=("$(absolute "$target")")
done
# Each database goes aside under its own file name: two of one name cannot share the aside folder.
for i in 1 2; do
  for ((j = 0; j < i; j++)); do
    named_i="$(basename "${targets[$i]}")"
    named_j="$(basename "${targets[$j]}")"
    [ "$named_i" != "$named_j" ] ||
      fail "PATHS/${keys[$i]} and PATHS/${keys[$j]} of $settings name databases of one file name, ${targets[$i]} and ${targets[$j]}"
  done
done
folder="$(dirname "${targets[0]}")"
# This data folder's own id, which its backup runs record (none before its first backup run, or when its
# id file came with it from the folder it was copied from).
own_id="$(setting FOLDER_ID)"

# The restore under way: its marker and what it says, read by `read_marker`.
marker="$folder/restore-under-way"
marker_aside="" marker_run="" marker_backups="" marker_absent=""
recovery_commands() {
  printf 'finish it with: VARENLUX1000_SETTINGS=%q %s --finish   or undo it with: VARENLUX1000_SETTINGS=%q %s --undo' \
    "$settings" "$0" "$settings" "$0"
}
# What the lab can do with a marker --finish and --undo cannot use (empty, cut, edited by hand).
by_hand() {
  printf '%s' "--finish and --undo cannot use it. Check the newest before-restore-<time> folder in $folder: it holds the \
lab's databases the restore set aside, with their -wal and -shm files. Move each file in it back into $folder, replacing the \
file of that name there (a database that is not in it is the lab's own, which the restore had not reached, or one the \
restore put where there was none: remove that one), then remove the emptied folder and the marker (rm -r -- $(printf '%q' "$marker"))"
}
# Reads the marker as every start reads it (vl-restoremarker): it can be used only when it names a backup
# run's moment, an aside folder directly in the data folder (never a link to one elsewhere) and, as absent,
# only the keys of the databases. Sets `marker_problem` and answers 1 when it cannot be used.
marker_problem=""
read_marker() {
  local said code=0 line
  own_end=1
  build_program tools/restoremarker/vl-restoremarker
  own_end=0
  said="$("$program" "$folder")" || code=$?
  if [ "$code" -ne 0 ]; then
    marker_problem="${said:-it cannot be read (vl-restoremarker ended with exit code $code)}"
    return 1
  fi
  while IFS= read -r line; do
    case "$line" in
      aside=*) marker_aside="${line#aside=}" ;;
      run=*) marker_run="${line#run=}" ;;
      backups=*) marker_backups="${line#backups=}" ;;
      absent=*) marker_absent="${line#absent=}" ;;
    esac
  done <<<"$said"
}
# The databases that were not there when the restore began (by their keys): what is in their place
# after it was restored.
absent=""
is_absent() { [[ " $absent " == *" $1 "* ]]; }

# The files replaced go aside, each database with its -wal and -shm files: a -wal left beside a restored
# database would be read into it as if it were its own. Done again by --finish: what is aside already
# stays there, and a database in its place while its own is aside is one restored.
set_aside() {
  local i target base suffix
  for i in "${!targets[@]}"; do
    target="${targets[$i]}" base="$(basename "${targets[$i]}")"
    ! is_absent "${keys[$i]}" || continue
    for suffix in "" -wal -shm -journal; do
      if [ -e "$target$suffix" ] && [ ! -e "$aside/$base$suffix" ]; then
        mv -T "$target$suffix" "$aside/$base$suffix" || return 1
      fi
    done
  done
}
# Puts back each database set aside (and its side files) into its place, removing what was restored
# there; a database that was not there before is not there after either. Names are compared as text.
# Answers 1 when something could not be put back (said on standard error).
# Whether database $1 (an index into targets) in its place is byte for byte a copy of the run the restore
# put back (the one chosen; for --undo, a copy of that database in the marker's backup folder from the
# run's moment up to the next main database copy's): only such a file is the restore's to remove.
is_run_copy() {
  local copy name moment next="" sum
  # The copy as the restore put it in place, its keys raised: known by the sum noted when it was made.
  sum="$(restored_sum "$1")"
  if [ -n "$aside" ] && [ -s "$sum" ]; then
    local now noted
    now="$(sha256sum <"${targets[$1]}" | cut -d ' ' -f 1)" || now=""
    noted="$(cat -- "$sum")" || noted=""
    [ "$now" != "$noted" ] || return 0
  fi
  if [ -n "${chosen[$1]:-}" ]; then
    # Its status given explicitly: a bare return in a trap's put-back would give the status from before the trap.
    cmp -s -- "$backups/${chosen[$1]}" "${targets[$1]}"
    return $?
  fi
  [ -d "$marker_backups" ] || return 1
  while IFS= read -r -d '' name; do
    case "$name" in "${names[0]}"*.bak) ;; *) continue ;; esac
    moment="${name:${#names[0]}:14}"
    [[ "${name:${#names[0]}}" =~ ^[0-9]{14}\.bak$ ]] && [[ "$moment" > "$marker_run" ]] || continue
    [ -z "$next" ] || [[ "$moment" < "$next" ]] && next="$moment"
  done < <(find -H "$marker_backups" -mindepth 1 -maxdepth 1 -printf '%f\0')
  while IFS= read -r -d '' copy; do
    name="$(basename "$copy")"
    case "$name" in "${names[$1]}"*.bak) ;; *) continue ;; esac
    moment="${name:${#names[$1]}:14}"
    [[ "${name:${#names[$1]}}" =~ ^[0-9]{14}\.bak$ ]] || continue
    [[ ! "$moment" < "$marker_run" ]] && { [ -z "$next" ] || [[ "$moment" < "$next" ]]; } || continue
    cmp -s -- "$copy" "${targets[$1]}" && return 0
  done < <(find -H "$marker_backups" -mindepth 1 -maxdepth 1 -print0)
  return 1
}
put_databases_back() {
  local i target base suffix sum failed=0
  for i in "${!targets[@]}"; do
    target="${targets[$i]}" base="$(basename "${targets[$i]}")"
    [ -d "$target.restoring" ] || rm -f "$target.restoring" || failed=1
    rm -f "$target.restoring-journal" || failed=1
    if [ -e "$target" ] && { is_absent "${keys[$i]}" || [ -e "$aside/$base" ]; }; then
      # What is in its place now was restored: removed only when it is the run's copy, byte for byte (a
      # marker edited by hand may call the lab's own database absent).
      if ! is_run_copy "$i"; then
        echo "$0: $target is not the copy the restore put there: it was kept, and nothing was put back over it" >&2
        failed=1
        continue
      fi
      rm -f "$target" || { echo "$0: $target, restored before the restore stopped, could not be removed; remove it by hand" >&2; failed=1; }
    fi
    sum="$(restored_sum "$i")"
    rm -f "$sum" "$sum.part" || failed=1
    for suffix in "" -wal -shm -journal; do
      [ -e "$aside/$base$suffix" ] || continue
      mv -T "$aside/$base$suffix" "$target$suffix" ||
        { echo "$0: $aside/$base$suffix could not be put back; move it to $target$suffix by hand" >&2; failed=1; }
    done
  done
  return "$failed"
}
# Whether every database is where it belongs once all is put back: each that was there before in its
# place, each that was not, not, and nothing left in the aside folder. Names each that is not (on standard
# error) and answers 1 then.
all_put_back() {
  local i target missing=0 left
  for i in "${!targets[@]}"; do
    target="${targets[$i]}"
    if is_absent "${keys[$i]}"; then
      [ ! -e "$target" ] || { echo "$0: $target, which was not there before the restore, is still there" >&2; missing=1; }
    elif [ ! -e "$target" ]; then
      echo "$0: $target is missing: it is neither in its place nor in $aside" >&2
      missing=1
    fi
  done
  left="$(find "$aside" -mindepth 1 -maxdepth 1 -printf ' %f' 2>/dev/null)" || true
  [ -z "$left" ] || { echo "$0: $aside still holds:$left" >&2; missing=1; }
  return "$missing"
}
# Whether the restore cut short left each database in its place or in the aside folder (what any of its
# steps leaves), the aside folder there: otherwise what is missing is named (on standard error), nothing
# is changed and the marker stays.
all_there() {
  local i target missing=0
  if [ ! -d "$aside" ]; then
    echo "$0: the folder $aside, which the marker names, is not there (moved or removed)" >&2
    missing=1
  fi
  for i in "${!targets[@]}"; do
    target="${targets[$i]}"
    is_absent "${keys[$i]}" || [ -e "$target" ] || [ -e "$aside/$(basename "$target")" ] || {
      echo "$0: $target is missing: it is neither in its place nor in $aside" >&2
      missing=1
    }
  done
  return "$missing"
}
# The aside folder, emptied, goes after the marker: while the marker is there, so is its aside folder.
remove_aside() { rmdir "$aside" 2>/dev/null || echo "$0: the folder $aside could not be removed (it is not empty)" >&2; }
# The marker goes last; when not everything was put back it stays, and every start keeps refusing.
put_back() { # the reason, the exit code
  trap '' INT TERM HUP
  trap - EXIT
  if put_databases_back && all_put_back; then
    # Nothing was restored: no work was taken away, and no start is to say so.
    list_file="$(work_list)"
    record_file="$(work_record)"
    rm -f "$list_file" "$record_file"
    note_work_list drop || echo "$0: the note $work_notice still names $(work_list), which is gone; remove that line by hand" >&2
    rm -f "$marker.part" "$marker"
    remove_aside
    echo "$0: $1; the databases are as they were, nothing was restored" >&2
  else
    echo "$0: $1; not every database could be put back: the marker $marker stays, and $(recovery_commands)" >&2
  fi
  exit "$2"
}
# Copied beside its place first and renamed into it: a copy cut short (a full disk, a power cut) is
# never taken for the database.
# Answers 1 with `copy_failure` set when one cannot be.
# Before it takes its place, each copy is brought to the data folder's access rule, and its keys are
# raised past those the database it replaces handed out (vl-restoredkeys); from the main database set
# aside the work the restore takes away is listed first. What vl-restoredkeys says is kept for the end.
copy_failure="" restored_said=""
# The sum of database $1 (an index into targets) as the restore put it in its place, beside what it
# set aside: only the file of that sum, or the run's copy itself, is the restore's to remove.
restored_sum() { printf '%s/.%s.restored-sha256' "$aside" "$(basename "${targets[$1]}")"; }
# The list of the work the restore takes away, beside the folder of the databases set aside, and the
# note that tells the next start where it is: one line for each restore's list since the last start (a
# second restore before the host starts adds its own to the first's), written whole.
work_list() { printf '%s.work-after-backup.txt' "$aside"; }
# Beside it, what it was measured against (platform::RestoreWorkLists names it so): a later restore's
# list takes back this one when it replaces only what this restore put back.
work_record() { printf '%s.work-after-backup.record' "$aside"; }
work_notice="$folder/restore-work-list"
# Writes the note with the lists it names but this restore's, and this restore's too when $1 is `add`;
# without a list left it removes the note.
note_work_list() {
  local kept=""
  if [ -e "$work_notice" ]; then kept="$(grep -vxF -- "$(work_list)" "$work_notice")" || [ "$?" = 1 ] || return 1; fi
  [ "$1" != add ] || kept+="${kept:+$'\n'}$(work_list)"
  if [ -z "$kept" ]; then rm -f -- "$work_notice"; return; fi
  printf '%s\n' "$kept" >"$work_notice.part" && sync "$work_notice.part" && mv -T "$work_notice.part" "$work_notice"
}
prepare_copy() { # an index into targets, the copy beside its place
  local base said arguments=("$2")
  base="$(basename "${targets[$1]}")"
  if [ -e "$aside/$base" ]; then
    arguments+=(--set-aside "$aside/$base")
    [ "$1" != 0 ] || arguments+=(--work-list "$(work_list)" --backup-copy "$backups/${chosen[0]}" --work-notice "$work_notice")
  fi
  said="$("$restored_keys" "${arguments[@]}")" || return 1
  restored_said+="${said:+$said$'\n'}"
  local sum
  sum="$(restored_sum "$1")"
  sha256sum <"$2" | cut -d ' ' -f 1 >"$sum.part" && mv -T "$sum.part" "$sum" || return 1
  if [ "$1" = 0 ] && [ -e "$(work_list)" ]; then note_work_list add || return 1; fi
}
copy_in() {
  local i part
  restored_said=""
  for i in "${!targets[@]}"; do
    part="${targets[$i]}.restoring"
    # A journal a raise cut short left would be played into the new copy.
    rm -f "$part-journal"
    if ! cp -T "$backups/${chosen[$i]}" "$part" || ! prepare_copy "$i" "$part" || ! sync "$part" || ! mv -T "$part" "${targets[$i]}"; then
      copy_failure="${targets[$i]} could not be restored from $backups/${chosen[$i]}"
      return 1
    fi
  done
}
# Whether each database is the run's copy in its place, and each that was there before is kept in the
# aside folder; names each that is not (on standard error).
all_restored() {
  local i base missing=0
  for i in "${!targets[@]}"; do
    base="$(basename "${targets[$i]}")"
    is_run_copy "$i" || { echo "$0: ${targets[$i]} is not the copy $backups/${chosen[$i]}" >&2; missing=1; }
    is_absent "${keys[$i]}" || [ -e "$aside/$base" ] ||
      { echo "$0: $aside/$base, the database the restore set aside, is missing" >&2; missing=1; }
  done
  return "$missing"
}
say_restored() {
  local i
  rm -f "$aside"/.*.restored-sha256
  [ -z "$taken_anyway" ] || echo "$taken_anyway"
  for i in "${!targets[@]}"; do echo "${targets[$i]} restored from $backups/${chosen[$i]}"; done
  echo "the databases replaced (with their -wal and -shm files) are in $aside; the settings file $settings is as it was"
  printf '%s' "$restored_said"
  if [ -e "$(work_list)" ]; then
    echo "the samples listed above were begun or run on after the backup: run them again where they are needed; the list is" \
      "in $(work_list), and the next start of the host notes in the event log where it is"
  fi
}

# A stop of --finish or --undo leaves the restore cut short, as it was: either can be run again.
still_cut() {
  trap - EXIT
  echo "$0: $1; the restore is still cut short: $(recovery_commands)" >&2
  exit "$2"
}
if [ "$mode" != restore ]; then
  trap 'still_cut "stopped by Ctrl-C (SIGINT)" 130' INT
  trap 'still_cut "stopped by SIGTERM" 143' TERM
  trap 'still_cut "stopped by a hang-up (SIGHUP: the terminal or the connection closed)" 129' HUP
  trap 'status=$?; [ "$own_end" = 1 ] || still_cut "ended: $(unforeseen "$status")" "$((status == 0 ? 1 : status))"' EXIT
fi
if [ "$mode" != restore ]; then
  # --finish and --undo: the data folder's lock first (the marker is read under it), then the backup
  # folder's of the run the marker names.
  exec 9>>"$folder/VARENLUX1000.lock" || fail "the lock file $folder/VARENLUX1000.lock cannot be opened"
  flock -n 9 || folder_held "$folder/VARENLUX1000.lock"
  [ -e "$marker" ] || [ -L "$marker" ] || fail "no restore of the databases in $folder was cut short (there is no $marker)"
  read_marker || fail "the marker $marker cannot be used: $marker_problem; $(by_hand)"
  aside="$marker_aside" absent="$marker_absent"
  if ! all_there; then
    own_end=1
    echo "$0: --$mode did nothing: the marker $marker stays. Put what is named above back in its place by hand (or the" \
      "folder $aside back where it was) and run --$mode again; or, when the databases in $folder are the lab's own," \
      "remove the marker (rm -- $(printf '%q' "$marker"))" >&2
    exit 1
  fi
  aside=""
  if [ -d "$marker_backups" ]; then
    exec 8<"$marker_backups" || fail "the backup folder $marker_backups cannot be opened"
    flock -n 8 || backups_held "$marker_backups"
  fi
  if [ "$mode" = undo ]; then
    aside="$marker_aside" absent="$marker_absent"
    if ! put_databases_back || ! all_put_back; then
      own_end=1
      echo "$0: not every database could be put back: the marker $marker stays; put back what is named above by hand" >&2
      exit 1
    fi
    list_file="$(work_list)"
    record_file="$(work_record)"
    rm -f "$list_file" "$record_file"
    note_work_list drop || echo "$0: the note $work_notice still names $(work_list), which is gone; remove that line by hand" >&2
    own_end=1
    rm -f "$marker" || { echo "$0: the databases are put back, but the marker $marker could not be removed: remove it by hand" >&2; exit 1; }
    remove_aside
    echo "the databases in $folder are as they were before the restore of the backup run of $marker_run; nothing of it was kept"
    exit 0
  fi
  backups="$marker_backups"
  [ -d "$backups" ] || fail "the backup folder $backups, which the marker $marker names, is not there"
  stamp="$marker_run"
fi

[ -n "$backups" ] || fail "the settings file $settings names no backup folder (PATHS/PATH_TO_BACKUPS)"
[ -d "$backups" ] || fail "the backup folder $backups (PATHS/PATH_TO_BACKUPS of $settings) is not there"
backups="$(absolute "$backups")"

# The moments of one database's copies (NAME, the 14 digits of their moment, .bak), oldest first. Names
# are compared as text, never as patterns.
copies_of() {
  local name
  # -H: a backup folder named through a link (one to another drive) is listed, not the link.
  find -H "$backups" -mindepth 1 -maxdepth 1 -printf '%f\0' | while IFS= read -r -d '' name; do
    case "$name" in "$1"*.bak) [[ "${name:${#1}}" =~ ^[0-9]{14}\.bak$ ]] && printf '%s\n' "$name" ;; esac
  done | sort || true
}
moments_of() { copies_of "$1" | while IFS= read -r copy; do printf '%s\n' "${copy:${#1}:14}"; done; }

# The backup runs: each main database copy and the copies of the other databases made with it, those
# from its moment up to the next main database copy's (a run names its copies by its moment; copies
# of an earlier build's run are a second or so later than its main database's).
mapfile -t mains < <(moments_of "${names[0]}")
others_of_run() { # the moments of database $1's copies of run $2 (an index into mains)
  local next="${mains[$(($2 + 1))]:-99999999999999z}"
  moments_of "$1" | awk -v from="${mains[$2]}" -v to="$next" '$0 >= from && $0 < to'
}
# The data folder that made run $1 (an index into mains), as its record in the backup folder says:
# `record_id` and `record_folder`, both empty for a run of an earlier build, which made no record.
record_id="" record_folder="" record_host="" record_machine="" record_owner=""
read_record() {
  local line record="$backups/${names[0]}${mains[$1]}.run"
  record_id="" record_folder="" record_host="" record_machine="" record_owner="${owner_of[${mains[$1]}]:-other}"
  [ -e "$record" ] || return 0
  [ -r "$record" ] || fail "the record $record of the backup run of ${mains[$1]} cannot be read"
  while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
      folder-id=*) [ -n "$record_id" ] || record_id="${line#folder-id=}" ;;
      folder=*) [ -n "$record_folder" ] || record_folder="${line#folder=}" ;;
      host=*) [ -n "$record_host" ] || record_host="${line#host=}" ;;
      machine=*) [ -n "$record_machine" ] || record_machine="${line#machine=}" ;;
    esac
  done <"$record"
  [ -n "$record_id" ] || fail "the record $record of the backup run of ${mains[$1]} names no data folder (folder-id=)"
}
# Where the backup folder lies, whose each run is and the order the runs were made in, as the backup
# program decides them (vl-backupruns): a run of an earlier build (no record) is the folder's in a backup
# folder inside it (links followed) and every folder's elsewhere; a run another data folder recorded is
# that folder's, unless it came with this folder, in a backup folder inside it, from the folder it was
# copied from; the runs are ordered by the number each recorded, never by the clock's text in their names,
# and where that order cannot be told (a run of an earlier build named after a numbered one) the run made
# last is not guessed.
own_end=1
build_program tools/restoredkeys/vl-restoredkeys
restored_keys="$program"
build_program tools/backupruns/vl-backupruns
own_end=0
runs_said="$("$program" "$backups" "$folder" "${names[0]}")" ||
  fail "the backup runs in $backups cannot be told apart (vl-backupruns ended with exit code $?; its reason is above)"
in_order=() folder_problem="" last_run="" last_unknown="" this_host="" this_machine=""
declare -A owner_of=() place_of=()
while IFS= read -r line; do
  case "$line" in
    FOLDER_PROBLEM=*) folder_problem="${line#FOLDER_PROBLEM=}" ;;
    HOST=*) this_host="${line#HOST=}" ;;
    MACHINE=*) this_machine="${line#MACHINE=}" ;;
    RUN=*)
      read -r moment whose place <<<"${line#RUN=}"
      in_order+=("$moment") owner_of["$moment"]="$whose" place_of["$moment"]="$place" ;;
    LAST=*) last_run="${line#LAST=}" ;;
    LAST_UNKNOWN=*) last_unknown="${line#LAST_UNKNOWN=}" ;;
  esac
done <<<"$runs_said"
# The index into mains of each run, oldest made first.
declare -A index_of=()
for i in "${!mains[@]}"; do index_of["${mains[$i]}"]="$i"; done
ordered=()
for moment in "${in_order[@]}"; do [ -z "${index_of[$moment]:-}" ] || ordered+=("${index_of[$moment]}"); done
[ "${#ordered[@]}" = "${#mains[@]}" ] ||
  fail "the backup copies of ${names[0]} in $backups changed while they were read; run it again"
# The data folder's path with its links followed, as a run's record names the folder that made it: a run
# of another folder recorded at this same path is told by its id.
real_folder="$(cd -P -- "$folder" 2>/dev/null && pwd -P || printf '%s' "$folder")"
# Whether run $1 (an index into mains) is this folder's to restore (its record read into record_id and
# record_folder for what is said of it).
is_own() { read_record "$1"; case "${owner_of[${mains[$1]}]:-other}" in other | namesake) return 1 ;; esac; }
# Whether the run read last (read_record) was made on another machine, as far as its record says.
on_another_machine() {
  { [ -n "$record_host" ] && [ -n "$this_host" ] && [ "$record_host" != "$this_host" ]; } ||
    { [ -n "$record_machine" ] && [ -n "$this_machine" ] && [ "$record_machine" != "$this_machine" ]; }
}
# The data folder that made the run read last, as its record tells it, in words that guess no cause.
record_maker() {
  local host=""
  [ -z "$record_host" ] || host="host $record_host, "
  if [ "$record_id" = "$own_id" ]; then
    # Under this folder's id, but not among the runs it made.
    # (In double quotes, where a line's last backslash joins the next line; in single quotes it would be said.)
    printf '%s' "another data folder with this folder's id $record_id (at $host${record_folder:-a folder not named}; one made from \
this folder, such as a workstation set up from a disk image of it, or this folder put back from an older copy of it)"
  elif [ "$record_folder" = "$real_folder" ] && on_another_machine; then
    printf 'a data folder at this same path on another machine (%sid %s)' "$host" "$record_id"
  elif on_another_machine; then
    printf 'the data folder %s on another machine (%sid %s)' "${record_folder:-(not named)}" "$host" "$record_id"
  elif [ "$record_owner" = namesake ]; then
    # Under the id this folder had before it took one of its own, not among the runs it made.
    printf '%s' "another data folder with the id $record_id this folder had before (at $host${record_folder:-a folder not named}; one \
made from this folder, such as a workstation set up from a disk image of it, or this folder before it was put back from an older \
copy of it)"
  elif [ "$record_folder" = "$real_folder" ]; then
    printf 'a data folder of another id (%s) at this same path' "$record_id"
  else
    printf 'the data folder %s' "${record_folder:-(not named)}"
  fi
}

if [ "$list" = 1 ]; then
  own_end=1
  echo "backup copies in $backups:"
  for name in "${names[@]}"; do
    echo "  $name: $(moments_of "$name" | tr '\n' ' ')"
  done
  [ -z "$folder_problem" ] || echo "this data folder's id cannot be told, so no recorded run is taken as its own: $folder_problem"
  echo "backup runs, oldest made first (the main database's copy, then those made with it, and the data folder that made it):"
  for i in "${ordered[@]}"; do
    line="  ${mains[$i]}:"
    for name in "${names[@]:1}"; do
      made="$(others_of_run "$name" "$i" | paste -sd ' ' -)"
      line+=" $name ${made:-(none)};"
    done
    read_record "$i"
    if [ -z "$record_id" ]; then
      line+=" of an earlier build (taken as this folder's)"
    elif [ "${owner_of[${mains[$i]}]}" = own ]; then
      line+=" of this folder"
    elif [ "${owner_of[${mains[$i]}]}" = carried ]; then
      line+=" of the data folder ${record_folder:-(not named)}, which this one was copied from (taken as this folder's)"
    elif [ "${owner_of[${mains[$i]}]}" = former ]; then
      line+=" of this folder, made under the id $record_id it had before another folder was found with that id (taken as this \
folder's; no rotation here lets it go)"
    elif [ "${owner_of[${mains[$i]}]}" = elsewhere ]; then
      line+=" of this folder's id, made by $(record_maker) before this folder's first run here (taken as this folder's; no \
rotation here lets it go)"
    else
      line+=" of $(record_maker), not this one"
      others_listed=1
    fi
    [ "${place_of[${mains[$i]}]}" != unplaced ] ||
      line+=" (without a run number and named after a numbered run: whether it was made before or after them cannot be told)"
    echo "$line"
  done
  [ -z "${others_listed:-}" ] || echo "a run that is not this folder's is restored here only when named: --from STAMP --another-folders-run \
(it replaces this folder's databases as any restore does)"
  exit 0
fi

if [ "$mode" = restore ]; then
  # The backup folder's lock (the one a backup run takes on the folder itself), held until the end: a
  # run at the same time would rotate away the copies being restored.
  exec 8<"$backups" || fail "the backup folder $backups cannot be opened"
  flock -n 8 || backups_held "$backups"
fi

[ "${#mains[@]}" -gt 0 ] || fail "no backup copy of ${names[0]} in $backups"

# The run restored: this folder's made last, or the first that holds a copy from the moment named on (a
# restore cut short: exactly its run).
if [ "$mode" = restore ]; then
  [ -z "$folder_problem" ] || fail "the backup runs of this data folder cannot be told: $folder_problem"
  [ -n "$stamp" ] || [ -z "$last_unknown" ] || fail "which backup run of this data folder was made last cannot be told: the \
runs $last_unknown; a run of an earlier build (without a run number) named after a numbered run may have been made before or \
after it (an earlier build run again after an upgrade, or a clock set ahead). Name the run to restore with --from (--list shows \
the runs)"
fi
run="" others=""
chosen_from=("${!mains[@]}")
[ "$mode" != restore ] || [ -n "$stamp" ] || chosen_from=("${ordered[@]}")
for i in "${chosen_from[@]}"; do
  if [ "$mode" != restore ]; then
    [ "${mains[$i]}" != "$stamp" ] || { run="$i"; break; }
    continue
  fi
  newest="${mains[$i]}"
  for name in "${names[@]:1}"; do
    last="$(others_of_run "$name" "$i" | tail -n 1)"
    [[ -z "$last" || ! "$last" > "$newest" ]] || newest="$last"
  done
  if [ -n "$stamp" ]; then
    if [[ ! "$newest" < "$stamp" ]]; then run="$i"; break; fi
  elif [ "${mains[$i]}" = "$last_run" ]; then
    run="$i"
  elif ! is_own "$i"; then
    others="$(record_maker)"
  fi
done
if [ -z "$run" ]; then
  [ "$mode" = restore ] || fail "the backup run of $stamp that the marker $marker names has no copy of ${names[0]} in $backups"
  [ -z "$stamp" ] || fail "no backup copy in $backups from $stamp on"
  fail "no backup run of the data folder $folder in $backups (the runs there are other data folders'; one was made by $others; \
to restore one of them all the same, name it with --from and --another-folders-run)"
fi
# What restores a run that is not this folder's all the same.
all_the_same() { printf 'to restore it all the same, in place of this folder'"'"'s data: --from %s --another-folders-run' "${mains[$run]}"; }
if [ "$mode" = restore ] && ! is_own "$run" && [ "$another" = 0 ]; then
  own_id_said="it has no id of its own yet"
  [ -z "$own_id" ] || own_id_said="its id is $own_id"
  # One command substitution to a command (see the traps above).
  maker="$(record_maker)"
  same="$(all_the_same)"
  # Under this folder's id, or (made on this machine) under the id it had before: not among the runs it made.
  if [ "$record_id" = "$own_id" ] || { [ "$record_owner" = namesake ] && ! on_another_machine; }; then
    fail "the backup run of ${mains[$run]} in $backups was made by $maker, not by this data folder $folder: it is not \
among the runs this folder made, as its file VARENLUX1000.folder lists them (--list shows the runs and their folders; $same)"
  elif on_another_machine; then
    fail "the backup run of ${mains[$run]} in $backups was made by $maker, not by this data folder $folder ($own_id_said): \
restore it on that machine (--list shows the runs and their folders; $same)"
  elif [ "$record_folder" = "$real_folder" ]; then
    fail "the backup run of ${mains[$run]} in $backups was made by $maker, not by this data folder ($own_id_said) \
(--list shows the runs and their folders; $same)"
  fi
  fail "the backup run of ${mains[$run]} in $backups is the data folder ${record_folder:-(not named)}'s, not this data folder $folder's: \
restore it with that folder's settings (--list shows the runs and their folders; $same)"
fi
taken_anyway=""
if [ "$mode" = restore ] && ! is_own "$run"; then
  taken_anyway="the backup run of ${mains[$run]} restored here was made by $(record_maker), not by this data folder $folder: \
restored as --another-folders-run asked"
fi
# The run made last is not restored over runs another folder of the same id made after it (this folder
# put back from an archive older than its last backup runs, or a workstation set up from an image of it):
# which of them the data is to go back to is the person's to name.
if [ "$mode" = restore ] && [ -z "$stamp" ]; then
  later=() after=0
  for i in "${ordered[@]}"; do
    if [ "$i" = "$run" ]; then after=1; continue; fi
    [ "$after" = 1 ] && [ "${owner_of[${mains[$i]}]:-}" = namesake ] && later+=("${mains[$i]}")
  done
  if [ "${#later[@]}" -gt 0 ]; then
    read_record "${index_of[${later[-1]}]}"
    fail "the backup run of ${mains[$run]}, this data folder's made last, is older than the runs ${later[*]}, made after it under \
this folder's id (or the id it had before) by $(record_maker), which this folder does not list as its own. Name the run to restore: \
--from ${mains[$run]} for this folder's own, or --from ${later[-1]} --another-folders-run for the newest of those (--list shows the \
runs and their folders)"
  fi
fi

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
  # A SIGINT reaches the check even when this script ignores it (started so by a job or nohup): the
  # engine then stops reading, which says nothing of the copy.
  case "$check" in
    ok) ;;
    *"interrupted (9)"*) own_end=1
      echo "$0: the check of the backup copy $backups/$copy was interrupted (a Ctrl-C or SIGINT reached it): the copy" \
        "was not found damaged; nothing was restored" >&2
      exit 130 ;;
    *) fail "the backup copy $backups/$copy is not a whole database: $check" ;;
  esac
done

if [ "$mode" = restore ]; then
  # The data folder's lock (the one the host takes), held until the end.
  lock="$folder/VARENLUX1000.lock"
  umask 077
  exec 9>>"$lock" || fail "the lock file $lock cannot be opened"
  flock -n 9 || folder_held "$lock"
  if [ -e "$marker" ] || [ -L "$marker" ]; then
    read_marker || fail "a restore of the databases in $folder was cut short, and its marker $marker cannot \
be used: $marker_problem; $(by_hand)"
    fail "a restore of the databases in $folder was cut short; the databases it set aside are in $marker_aside; \
$(recovery_commands)"
  fi
fi
umask 077

if [ "$mode" = finish ]; then
  aside="$marker_aside" absent="$marker_absent"
  [ -d "$aside" ] || still_cut "the folder $aside, which the marker names, is not there" 1
  # A database the marker calls absent is in its place only as the run's copy: anything else there is the
  # lab's own (a marker edited by hand), which no copy may replace.
  for i in "${!targets[@]}"; do
    if is_absent "${keys[$i]}" && [ -e "${targets[$i]}" ] && ! is_run_copy "$i"; then
      still_cut "${targets[$i]} is there, though the marker $marker says it was not before the restore, and it is not \
the copy the restore put there: it was kept" 1
    fi
  done
  set_aside || still_cut "a database could not be set aside into $aside" 1
  copy_in || still_cut "$copy_failure" 1
  all_restored || still_cut "not every database is restored and kept" 1
  own_end=1
  trap '' INT TERM HUP
  rm -f "$marker" || { echo "$0: the restore is complete, but the marker $marker could not be removed: remove it by hand" >&2; exit 1; }
  say_restored
  exit 0
fi

for i in "${!targets[@]}"; do [ -e "${targets[$i]}" ] || absent+="${absent:+ }${keys[$i]}"; done
# Named by the clock's second; a name the folder holds already (two restores in one second, a clock set
# back) is never reused: the next free one is taken (-2, -3, ...), as a backup run takes a free second.
aside_stamp="$(date '+%Y%m%d-%H%M%S')"
making_aside="$folder/before-restore-$aside_stamp"
taken=1
until mkdir -- "$making_aside" 2>/dev/null; do
  if [ ! -e "$making_aside" ] && [ ! -L "$making_aside" ]; then
    # Not a name taken: made again, so that mkdir says why it cannot be.
    mkdir -- "$making_aside" && break
    fail "the folder $making_aside cannot be made"
  fi
  taken=$((taken + 1))
  [ "$taken" -le 1000 ] || fail "no free name for the folder of the databases set aside in $folder \
(before-restore-$aside_stamp to before-restore-$aside_stamp-1000 are taken)"
  making_aside="$folder/before-restore-$aside_stamp-$taken"
done
# The marker is written whole (under a side name, then renamed) before anything is set aside, and goes
# once all is restored or put back.
# From here on every end but success puts back what was set aside (removing the marker): all or none.
aside="$making_aside"
if ! printf 'aside=%s\nrun=%s\nbackups=%s\nsettings=%s\nabsent=%s\n' "$aside" "${mains[$run]}" "$backups" "$settings" \
  "$absent" >"$marker.part" || ! sync "$marker.part" || ! mv -T "$marker.part" "$marker"; then
  put_back "the marker $marker cannot be written" 1
fi
set_aside || put_back "a database could not be moved into $aside" 1
copy_in || put_back "$copy_failure" 1
trap '' INT TERM HUP
rm -f "$marker" || { finished=1; echo "$0: the restore is complete, but the marker $marker could not be removed: remove it by hand" >&2; exit 1; }
finished=1
trap - INT TERM HUP EXIT
say_restored
