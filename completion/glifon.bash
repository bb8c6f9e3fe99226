# bash completion for glifon                                  -*- shell-script -*-
#
# Completes the option letters and word options, a file name after -t, and the input and
# output paths. It needs nothing from the bash-completion package.

_glifon()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local i word letters c paths=0 want_transfile=0

    # Walk the words before the cursor as the program reads them: which are paths, and
    # whether the word just before the cursor asks for a transfile name.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((want_transfile)); then
            want_transfile=0
            continue
        fi
        case $word in
            --*) ;;
            -*)
                letters=${word:1}
                while [[ -n $letters ]]; do
                    c=${letters:0:1}
                    letters=${letters:1}
                    case $c in
                        q | Q)
                            # The character after q is its special character unless it is
                            # one of the letters that stay options.
                            if [[ -n $letters && $letters != [kKdDmMwWiIn]* ]]; then
                                letters=${letters:1}
                            fi
                            ;;
                        t)
                            want_transfile=1
                            break
                            ;;
                    esac
                done
                ;;
            *)
                paths=$((paths + 1))
                ;;
        esac
    done

    COMPREPLY=()
    if ((want_transfile)); then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return 0
    fi
    # Nothing after the second path is read.
    ((paths >= 2)) && return 0

    case $cur in
        --*)
            mapfile -t COMPREPLY < <(compgen -W '--help --version --ver --url' -- "$cur")
            ;;
        -)
            COMPREPLY=(-k -w -m -i -d -K -W -M -I -D -n -q -a -t '-?' --help --version)
            ;;
        -*)
            # A run of letters is complete as typed.
            COMPREPLY=("$cur")
            ;;
        *)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            ;;
    esac
    return 0
}
complete -F _glifon glifon
