#!/usr/bin/env bash
# Loads the bash completion of morn and checks what it offers for a table of
# command lines, in a directory of known files and directories; checks the
# zsh completion's syntax when zsh is there.
# Usage: completion_test.sh BASH_COMPLETION ZSH_COMPLETION
set -uo pipefail
completion=$(realpath "$1")
if command -v zsh >/dev/null; then
  zsh -n "$2" || exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir pics pictures "with space"
touch box.cfb photo.pic

source "$completion"
for program in pixmorn litmorn boxmorn allmorn; do
  [ "$(complete -p "$program")" = "complete -F _morn $program" ] || {
    echo "no completion registered for $program"
    exit 1
  }
done

# What the completion offers for a command line whose last word is being
# completed (an empty last word: a new word), sorted, joined by "|".
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _morn "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|'
}

failures=0
check() {
  local expected=$1
  shift
  local got
  got=$(offers "$@")
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $* <TAB>: expected '$expected', got '$got'"
    failures=$((failures + 1))
  fi
}

dirs='pics|pictures|with space'
all='box.cfb|photo.pic|pics|pictures|with space'
# expected                      command line (the last word is completed)
check '--help|--version|-d|-f|-j|-o|-p|-v' pixmorn -
check '-d|-f|-j|-o|-p|-v'       pixmorn -p -
check ''                        pixmorn -p -j ''
check "$dirs"                   pixmorn -vj 2 -p ''
check "$dirs"                   pixmorn -p ''
check 'pics|pictures'           pixmorn -vp pi
check "$all"                    pixmorn -f ''
check 'photo.pic'               pixmorn -vdf ph
check "$all"                    pixmorn -pf ''
check "$dirs"                   pixmorn -o ''
check 'with space'              pixmorn -vo w
check "$dirs"                   pixmorn -f -o pics -p ''
check "$dirs"                   pixmorn -p -ofiles ''
check ''                        pixmorn -p pictures ''
check ''                        pixmorn ''
check '--help|--version|-e|-i|-j' litmorn -
check '-e|-i|-j'                litmorn -i pics -
check ''                        litmorn -j ''
check "$dirs"                   litmorn -i ''
check 'pics|pictures'           litmorn -e pictures -i pi
check "$dirs"                   litmorn -every ''
check ''                        litmorn ''
check "$all"                    boxmorn ''
check 'box.cfb'                 boxmorn -s b
check "$dirs"                   boxmorn box.cfb -o ''
check "$dirs"                   boxmorn /o ''
check '-o|-s'                   boxmorn box.cfb -
check '--gaiji|--help|--lang|--no-html|--no-svg|--replace|--title|--version|--zim|--zim-compression|--zim-name|--zim-title|-j' allmorn -
check 'en|ja'                   allmorn --lang ''
check ''                        allmorn --title ''
check "$dirs"                   allmorn --lang en --title T ''
check '--zim|--zim-compression|--zim-name|--zim-title' allmorn -j 2 --zim
check '1|19|3|9|fast|small'   allmorn --zim x.zim --zim-compression ''
check "$dirs"                   allmorn --zim x.zim --zim-compression 3 ''
check "$all"                    allmorn --zim ''
check ''                        allmorn --zim x.zim --zim-title ''

check '--no-html|--no-svg'      allmorn -j 2 --no
check '0|1|2|4|8'               allmorn -j ''
check "$dirs"                   allmorn --no-svg ''
check "$all"                    allmorn --gaiji ''
check "$dirs"                   allmorn --gaiji table.txt ''
check 'pics|pictures'           allmorn pics pi
# SOURCE may be a disc image or a cue sheet; OUTDIR is a directory.
touch disc.iso rip.CUE rip.bin notes.txt
check 'disc.iso|pics|pictures|rip.CUE|rip.bin|with space' allmorn -j 2 ''
check "$dirs"                   allmorn disc.iso ''
# So may pixmorn's archive directory and litmorn's: IMAGE:PATH.
check 'disc.iso|pics|pictures|rip.CUE|rip.bin|with space' pixmorn -vp ''
check 'disc.iso|pics|pictures|rip.CUE|rip.bin|with space' litmorn -e ''
check 'rip.CUE|rip.bin'         litmorn -i pics -e r

[ "$failures" -eq 0 ] || exit 1
echo "completion: every command line offers what it should"
