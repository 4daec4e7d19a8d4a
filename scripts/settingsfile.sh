# Sourced by the scripts: the settings store the programs read and the places its section [PATHS] names,
# as the programs take them. They are asked of the build's tools/paths/vl-paths (the build folder
# VL_BUILD_DIR names, a relative path taken from the current folder, else build/ of the checkout), which
# points a moved or copied data folder's store at the folder first and refuses a store
# VARENLUX1000_SETTINGS names that is not there; the file itself is never read here.

# The value of KEY in what vl-paths gave (`store_paths`): its line KEY=... split at the first '=', empty
# when the store does not set it. Nothing of it is ever run.
setting() {
  local line
  while IFS= read -r line; do
    case "$line" in "$1="*) printf '%s' "${line#*=}"; return 0 ;; esac
  done <<<"${store_paths:-}"
}

# The store the programs read, as the environment names it (for the usage texts).
programs_settings() { printf '%s' "${VARENLUX1000_SETTINGS:-${XDG_CONFIG_HOME:-$HOME/.config}/VARENLUX1000/VARENLUX1000.ini}"; }

# Asks vl-paths of the build folder BUILD (default: VL_BUILD_DIR, else build/ of the checkout) for the
# store in use: sets `store_paths` and `settings` (the store's file); what vl-paths says of the store
# (a moved or copied folder's store pointed at it) goes to standard output. A store that cannot be used,
# or no vl-paths, ends the script with exit code 1, named.
read_store_paths() {
  local build="${1:-${VL_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build}}"
  case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
  local program="$build/tools/paths/vl-paths" said code=0
  if [ ! -x "$program" ]; then
    echo "$0: $program, which reads the settings store for the scripts, is not there (scripts/run-main.sh builds" \
      "it into build/; VL_BUILD_DIR names another build folder); nothing was done" >&2
    exit 1
  fi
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
