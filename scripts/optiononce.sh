# Sourced by the scripts that read options: each option is taken once, as the programs take theirs. A
# second value would otherwise win without a word.
#
# take_once OPTION: refuses OPTION (through the script's own `refuse`, which says the reason with the
# usage and ends with exit code 2) when it was given before on this command line; notes it otherwise.
# An option written --name=value counts as --name.
options_taken=" "
take_once() {
  local option="${1%%=*}"
  case "$options_taken" in *" $option "*) refuse "$option is given more than once" ;; esac
  options_taken+="$option "
}
