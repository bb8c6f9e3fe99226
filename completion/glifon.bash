# bash completion for glifon                                  -*- shell-script -*-
#
# Completes the option letters and word options, the code page names after --from= and
# --to=, a file name after -t, and the input and output paths. It needs nothing from the
# bash-completion package.

_glifon()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local i word letters c paths=0 want_transfile=0 batch=0 clipboard=0 want_name_word=0

    # With --in-place or --list anywhere on the line every word that is no option is a file.
    for word in "${COMP_WORDS[@]}"; do
        [[ $word == --in-place || $word == --list ]] && batch=1
    done

    # Walk the words before the cursor as the program reads them: which are paths, and
    # whether the word just before the cursor asks for a transfile name.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((want_transfile)); then
            want_transfile=0
            continue
        fi
        if ((want_name_word)); then
            want_name_word=0
            continue
        fi
        case $word in
            =)
                # "--to" "=" "NAME" (bash breaks words at "="): the name is no path.
                [[ ${COMP_WORDS[i - 1]} == --to || ${COMP_WORDS[i - 1]} == --from ]] &&
                    want_name_word=1
                continue
                ;;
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
                        c)
                            clipboard=1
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
    # Nothing after the second path is read, unless every path is a file of a batch; with -c,
    # which takes the clipboard's text, nothing after the first, and no path at all.
    ((paths >= 2 && !batch)) && return 0
    ((clipboard && paths >= 1)) && return 0

    local names='koi8 cp1251 cp866 iso8859-5 mac koi8-r koi8r windows-1251 win1251 ibm866 866
                 iso-8859-5 iso_8859-5 iso88595 maccyrillic x-mac-cyrillic utf-8 utf8'
    local before=${COMP_WORDS[COMP_CWORD - 1]} before2=
    ((COMP_CWORD >= 2)) && before2=${COMP_WORDS[COMP_CWORD - 2]}
    # "--to=" typed: the cursor is on "=" or on the name after it.
    if [[ $cur == = && ($before == --to || $before == --from) ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$names")
        return 0
    fi
    if [[ $before == = && ($before2 == --to || $before2 == --from) ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$names" -- "$cur")
        return 0
    fi

    case $cur in
        --to=* | --from=*)
            # Where "=" is no word break.
            mapfile -t COMPREPLY < <(compgen -P "${cur%%=*}=" -W "$names" -- "${cur#*=}")
            ;;
        --*)
            mapfile -t COMPREPLY < <(compgen -W '--help --version --ver --url --to= --from= --detect=model --detect=frequency --explain --in-place --list --backup --backup= --jobs=' -- "$cur")
            [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
            ;;
        -)
            COMPREPLY=(-k -w -m -i -d -K -W -M -I -D -U -n -q -a -c -t '-?' --help --version --ver
                --url --to= --from= --detect=model --detect=frequency --explain --in-place --list
                --backup --backup= --jobs=)
            ;;
        -*)
            # A run of letters is complete as typed.
            COMPREPLY=("$cur")
            ;;
        *)
            ((clipboard)) && return 0
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            ;;
    esac
    return 0
}
complete -F _glifon glifon
