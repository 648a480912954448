# bash completion for vellasto-cli
# Format names and levels come from the program itself, so they always match it.

_vellasto_cli_list() {
    local IFS=$'\n'
    COMPREPLY=($(compgen -W "$("$1" "$2" 2>/dev/null)" -- "$3"))
    # Names hold blanks and brackets: quote them as they are inserted.
    local i
    for i in "${!COMPREPLY[@]}"; do
        COMPREPLY[i]=$(printf '%q' "${COMPREPLY[i]}")
    done
}

_vellasto_cli() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    local program=${COMP_WORDS[0]}

    case $prev in
        -f | --format)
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
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --log | --files-from)
            COMPREPLY=($(compgen -f -- "$cur"))
            return
            ;;
        -j | --jobs | --size | --framerate | --shard)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--format --list-formats --list-levels --video-quality
            --audio-quality --size --framerate --channels --aspect --letterbox --volume
            --output-dir --overwrite --skip-existing --jobs --shard --show-options --json
            --verbose --quiet --log --files-from --help --version -f -o -j -v -q -h -V" -- "$cur"))
        return
    fi
    # Inputs: RealMedia files and folders.
    COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.@(rm|RM|rmvb|RMVB|ra|RA)' -- "$cur"))
}

complete -o filenames -F _vellasto_cli vellasto-cli
