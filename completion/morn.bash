# bash completion for pixmorn, litmorn, boxmorn and allmorn, the programs of
# morn. Installed once per program (share/bash-completion/completions/NAME),
# so that bash-completion loads it for whichever of the four is completed.

# Offers the files (-f) or the directories (-d) that begin with the word
# being completed, one name per line so that spaces survive.
_morn_paths() {
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen "$1" -- "$2"))
}

# Adds the disc images and cue sheets that begin with the word: a
# directory of the disc is named after one and a ':' (disc.iso:DATA/PICT).
_morn_disc_images() {
    local suffix IFS=$'\n'
    for suffix in '[iI][sS][oO]' '[cC][uU][eE]' '[bB][iI][nN]' '[iI][mM][gG]'; do
        COMPREPLY+=($(compgen -f -X "!*.$suffix" -- "$1"))
    done
}

# pixmorn: option clusters come first ("-vp"); the letters o and j take the
# next argument (a directory, a thread count) unless letters follow them in
# their cluster. The first operand is the archive directory (-p), or the
# disc image it lies on, or the picture file (-f).
_morn_pixmorn() {
    local cur=$1 index mode="" letters
    for ((index = 1; index < COMP_CWORD; index++)); do
        [[ ${COMP_WORDS[index]} == -* ]] || return 0  # past the options: only a picture number is left
        letters=${COMP_WORDS[index]#-}
        while [[ -n $letters ]]; do
            case ${letters:0:1} in
                p) mode=p ;;
                f) mode=f ;;
                o)
                    # The directory is the rest of the cluster, or else the next argument.
                    if [[ ${#letters} -eq 1 ]] && ((++index == COMP_CWORD)); then
                        _morn_paths -d "$cur"
                        return 0
                    fi
                    break
                    ;;
                j)
                    # The thread count likewise; there is nothing to offer for it.
                    [[ ${#letters} -eq 1 ]] && ((++index == COMP_CWORD)) && return 0
                    break
                    ;;
            esac
            letters=${letters:1}
        done
    done
    if [[ $cur == -* ]]; then
        local options="-p -f -o -j -v -d"
        ((COMP_CWORD == 1)) && options+=" --help --version"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ $mode == p ]]; then
        _morn_paths -d "$cur"
        _morn_disc_images "$cur"
    elif [[ $mode == f ]]; then
        _morn_paths -f "$cur"
    fi
}

# litmorn: -i and -e (known by their first two characters) take the next
# argument as a directory (or a disc image it lies on), -j a thread count; the operand is an article
# number.
_morn_litmorn() {
    local cur=$1 prev=$2
    case $prev in
        -i* | -e*)
            _morn_paths -d "$cur"
            _morn_disc_images "$cur"
            return 0
            ;;
        -j) return 0 ;;
    esac
    if [[ $cur == -* ]]; then
        local options="-i -e -j"
        ((COMP_CWORD == 1)) && options+=" --help --version"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    fi
}

# boxmorn: -o (or /o, by its first two characters) takes the next argument
# as the output directory; the operand is the compound file to export.
_morn_boxmorn() {
    local cur=$1 prev=$2
    case $prev in
        -o* | /o*)
            _morn_paths -d "$cur"
            return 0
            ;;
    esac
    if [[ $cur == -* ]]; then
        local options="-o -s"
        ((COMP_CWORD == 1)) && options+=" --help --version"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        _morn_paths -f "$cur"
    fi
}

# allmorn: -j takes the next argument as a thread count, --lang ja or en,
# --zim a file to write, --gaiji a file to read, --title, --zim-title and
# --zim-name words of the user's own,
# --zim-compression a level or fast or small; both operands,
# SOURCE and OUTDIR, are directories.
_morn_allmorn() {
    local cur=$1 prev=$2
    case $prev in
        -j) COMPREPLY=($(compgen -W "0 1 2 4 8" -- "$cur")); return 0 ;;
        --zim | --gaiji) _morn_paths -f "$cur"; return 0 ;;
        --lang) COMPREPLY=($(compgen -W "ja en" -- "$cur")); return 0 ;;
        --title | --zim-title | --zim-name) return 0 ;;
        --zim-compression) COMPREPLY=($(compgen -W "fast small 1 3 9 19" -- "$cur")); return 0 ;;
    esac
    if [[ $cur == -* ]]; then
        local options="-j --no-html --no-svg --lang --title --gaiji --replace --zim --zim-title --zim-name --zim-compression"
        ((COMP_CWORD == 1)) && options+=" --help --version"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi
    _morn_paths -d "$cur"
    # SOURCE, the first operand, may be a disc image or a cue sheet too.
    local index operands=0
    for ((index = 1; index < COMP_CWORD; index++)); do
        case ${COMP_WORDS[index]} in
            -j | --lang | --title | --gaiji | --zim | --zim-title | --zim-name | --zim-compression) ((index++)) ;;
            -*) ;;
            *) ((operands++)) ;;
        esac
    done
    ((operands == 0)) || return 0
    _morn_disc_images "$cur"
}

_morn() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case ${1##*/} in
        pixmorn) _morn_pixmorn "$cur" ;;
        litmorn) _morn_litmorn "$cur" "$prev" ;;
        boxmorn) _morn_boxmorn "$cur" "$prev" ;;
        allmorn) _morn_allmorn "$cur" "$prev" ;;
    esac
}

complete -F _morn pixmorn litmorn boxmorn allmorn
