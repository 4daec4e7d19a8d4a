# Sourced by the scripts: the settings store the programs read, the places its section [PATHS] names and
# the main database it names, as the programs take them. They are asked of the build's programs (the
# build folder VL_BUILD_DIR names, a relative path taken from the current folder, else build/ of the
# checkout): tools/paths/vl-paths for the places, tools/maindb/vl-maindb for the main database, each of
# which points a moved or copied data folder's store at the folder first and refuses a store
# VARENLUX1000_SETTINGS names that is not there; neither the file nor a database is ever read here.

# The value of KEY in TEXT, lines KEY=... as these programs print them: the line split at the first '=',
# empty when TEXT has no such line. Nothing of it is ever run.
value_of() {
  local line
  while IFS= read -r line; do
    case "$line" in "$1="*) printf '%s' "${line#*=}"; return 0 ;; esac
  done <<<"$2"
}

# The value of KEY in what vl-paths gave (`store_paths`), empty when the store does not set it.
setting() { value_of "$1" "${store_paths:-}"; }

# The store the programs read, as the environment names it (for the usage texts).
programs_settings() { printf '%s' "${VARENLUX1000_SETTINGS:-${XDG_CONFIG_HOME:-$HOME/.config}/VARENLUX1000/VARENLUX1000.ini}"; }

# Sets `program` to the build's program PATH (such as tools/paths/vl-paths) in the build folder BUILD
# (default: VL_BUILD_DIR, else build/ of the checkout); one that is not there ends the script with exit
# code 1, named.
build_program() {
  local build="${2:-${VL_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}}"
  case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
  program="$build/$1"
  if [ ! -x "$program" ]; then
    echo "$0: $program, which the scripts reach the settings store and the databases through, is not there" \
      "(scripts/run-main.sh builds it into build/; VL_BUILD_DIR names another build folder); nothing was done" >&2
    exit 1
  fi
}

# Asks vl-paths of the build folder BUILD (see build_program) for the store in use: sets `store_paths`
# and `settings` (the store's file); what vl-paths says of the store (a moved or copied folder's store
# pointed at it) goes to standard output. A store that cannot be used, or no vl-paths, ends the script
# with exit code 1, named.
read_store_paths() {
  local program said code=0
  build_program tools/paths/vl-paths "${1:-}"
  said="$(mktemp)"
  store_paths="$("$program" 2>"$said")" || code=$?
  if [ "$code" -ne 0 ]; then
    cat "$said" >&2
    rm -f "$said"
    echo "$0: the settings store $(programs_settings) cannot be used (vl-paths ended with exit code $code; its" \
      "reason is above; VARENLUX1000_SETTINGS names the store, after scripts/run-main.sh data/VARENLUX1000.ini);" \
      "nothing was done" >&2
    exit 1
  fi
  cat "$said"
  rm -f "$said"
  settings="$(setting STORE)"
}
use_programs_settings() { read_store_paths; }

# Runs vl-maindb of the build folder BUILD (see build_program; empty for the default) with the ARGUMENTs
# on the main database the store in use names: its lines on standard output, its reasons (a full disk
# named as one, the database named) on standard error, its exit code (0 done, 1 the database cannot be
# read or changed, 4 the store cannot be used). No vl-maindb ends the script with exit code 1, named.
ask_main_database() {
  local program
  build_program tools/maindb/vl-maindb "$1"
  shift
  "$program" "$@"
}
