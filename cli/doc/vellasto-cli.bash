# bash completion for vellasto-cli
# Format names and levels come from the program itself, so they always match it.

# Offers the lines of `program option` that start with the word being typed. The names hold
# blanks and brackets: each is quoted once, here, and readline inserts it as it is.
_vellasto_cli_list() {
    local word=$3
    # A word begun with a quote: match on its text.
    word=${word#[\"\']}
    local line
    COMPREPLY=()
    while IFS= read -r line; do
        [[ -n $line && $line == "$word"* ]] && COMPREPLY+=("$(printf '%q' "$line")")
    done < <("$1" "$2" 2>/dev/null)
}

# Offers folders and, with `pattern`, the files matching it, one name per reply (names with
# blanks stay whole); readline quotes them as file names.
_vellasto_cli_files() {
    local pattern=$1 cur=$2 line
    compopt -o filenames 2>/dev/null
    COMPREPLY=()
    while IFS= read -r line; do COMPREPLY+=("$line"); done < <(compgen -d -- "$cur")
    [ "$pattern" = dirs ] && return
    local extglob_was_off=
    shopt -q extglob || { extglob_was_off=1; shopt -s extglob; }
    while IFS= read -r line; do
        [ -d "$line" ] || COMPREPLY+=("$line")
    done < <(compgen -f -X "$pattern" -- "$cur")
    [ -n "$extglob_was_off" ] && shopt -u extglob
}

_vellasto_cli() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    local program=${COMP_WORDS[0]}

    case $prev in
        -f | --format | --describe)
            _vellasto_cli_list "$program" --list-formats "$cur"
            return
            ;;
        --video-quality | --audio-quality)
            _vellasto_cli_list "$program" --list-levels "$cur"
            return
            ;;
        --channels)
            COMPREPLY=($(compgen -W "Stereo Mono" -- "$cur"))
            return
            ;;
        --aspect)
            COMPREPLY=($(compgen -W "Original 4:3 16:9" -- "$cur"))
            return
            ;;
        --volume)
            COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8 9 10" -- "$cur"))
            return
            ;;
        -o | --output-dir)
            _vellasto_cli_files dirs "$cur"
            return
            ;;
        --log | --files-from)
            _vellasto_cli_files '' "$cur"
            return
            ;;
        -j | --jobs | --stall-timeout | --size | --framerate | --shard | --name)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--format --list-formats --describe --list-levels --video-quality
            --audio-quality --size --framerate --channels --aspect --letterbox --volume
            --output-dir --keep-folders --name --overwrite --skip-existing --jobs --stall-timeout --shard --show-options --dry-run --json
            --verbose --quiet --log --files-from --help --version -f -o -j -v -q -n -h -V" -- "$cur"))
        return
    fi
    # Inputs: RealMedia files and folders.
    _vellasto_cli_files '!*.@(rm|RM|rmvb|RMVB|ra|RA)' "$cur"
}

complete -F _vellasto_cli vellasto-cli
