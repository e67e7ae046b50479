#!/usr/bin/env bash
# Loads allmorn's bash completion and checks what it offers.
set -u
source "$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/disc" "$scratch/docs"
touch "$scratch/disk-image"
failures=0
offers() {  # offers "EXPECTED" word...: completes the last word
    local expected=$1
    shift
    COMP_WORDS=(allmorn "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _allmorn
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ')
    if [[ $got != "$expected" ]]; then
        echo "allmorn $*: offered '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}
offers "--no-html --no-svg " --no
offers "--help --no-html --no-svg --version -j " -
offers "0 1 2 4 8 " -j ""
offers "$scratch/disc $scratch/docs " "$scratch/d"
offers "$scratch/disc " --no-svg "$scratch/disc" "$scratch/di"
exit $((failures > 0))
