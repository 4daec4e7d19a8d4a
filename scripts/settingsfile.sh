# Sourced by the scripts: the settings store's values, read as the programs read them.

# A value of the store `settings` names: the first key of that name (without regard to case), a value
# QSettings wrote in quotes without them; empty when the key is not there.
setting() {
  local value
  value="$(sed -n "s/^[[:space:]]*$1[[:space:]]*=[[:space:]]*\(.*[^[:space:]]\)[[:space:]]*\$/\1/Ip" "$settings" 2>/dev/null \
    | head -n 1 || true)"
  case "$value" in \"*\") value="${value#\"}"; value="${value%\"}" ;; esac
  printf '%s' "$value"
}

# Sets `settings` to the store the programs read (VARENLUX1000_SETTINGS, else
# $XDG_CONFIG_HOME/VARENLUX1000/VARENLUX1000.ini, ~/.config without XDG_CONFIG_HOME); a store that cannot be
# read ends the script with exit code 1, named.
programs_settings() { printf '%s' "${VARENLUX1000_SETTINGS:-${XDG_CONFIG_HOME:-$HOME/.config}/VARENLUX1000/VARENLUX1000.ini}"; }
use_programs_settings() {
  settings="$(programs_settings)"
  if [ ! -r "$settings" ]; then
    echo "$0: the settings file $settings cannot be read (VARENLUX1000_SETTINGS names the store; after" \
      "scripts/run-main.sh it is data/VARENLUX1000.ini); nothing was done" >&2
    exit 1
  fi
}
