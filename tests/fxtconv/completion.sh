#!/usr/bin/env bash
# fxtconv's bash completion in plain bash, as bash calls it: COMP_WORDS and COMP_CWORD set for
# a line typed so far, the function called, COMPREPLY compared (in any order) for a table of
# cases, in a folder holding a.fxt, b.txt, "with space.fxt", c.FXT, -dash.fxt and sub/.
# Its code pages are compared with the ones fxtconv itself knows.
#
#   bash --norc --noprofile completion.sh path/to/fxtconv.bash-completion path/to/fxtconv
set -u
completion=$(realpath "$1")
fxtconv=$(realpath "$2")

# shellcheck source=/dev/null
. "$completion"

passed=0
failed=0
fail() {
    echo "FAIL: $*"
    ((failed++))
}

registered=$(complete -p fxtconv 2>&1)
if [[ $registered == "complete -F _fxtconv fxtconv" ]]; then
    ((passed++))
else
    fail "complete -p fxtconv says: $registered"
fi

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch a.fxt b.txt "with space.fxt" c.FXT ./-dash.fxt
mkdir sub home
touch home/h.fxt home/h.txt
HOME=$folder/home
fxt='-dash.fxt|a.fxt|c.FXT|home|sub|with space.fxt'
all='-dash.fxt|a.fxt|b.txt|c.FXT|home|sub|with space.fxt'
pages='1250|1251|1252|1253|1254|1255|1256|1257|1258|874'

# check WANT WORD...: the words of the line, the last one the word being completed (COMP_CWORD
# points at it); WANT the replies sorted and joined with "|".
check() {
    local want=$1 got
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _fxtconv fxtconv "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    got=$( ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    if [[ $got == "$want" ]]; then
        ((passed++))
    else
        fail "$(printf '[%s] ' "$@"): got '$got', want '$want'"
    fi
}

# The command's place, options before it skipped with their arguments.
check 'decode|encode|info' fxtconv ''
check 'decode' fxtconv d
check 'decode|encode|info' fxtconv -f ''
check 'decode|encode|info' fxtconv -o out.txt ''
check 'decode|encode|info' fxtconv -fo out.txt ''
check 'decode|encode|info' fxtconv --output out.txt ''
check 'decode|encode|info' fxtconv --out out.txt ''
check 'decode|encode|info' fxtconv -oout.txt ''
check 'decode|encode|info' fxtconv --output = out.txt ''
check 'decode|encode|info' fxtconv --output=out.txt ''
check '' fxtconv --help ''
check '' fxtconv --vers ''
check '' fxtconv -fh ''
check '' fxtconv frobnicate ''

# Options: all of them before the command, then the command's own.
check '--force|--from-utf8|--from-utf8=|--help|--output|--to-utf8|--to-utf8=|--version|-f|-h|-o' \
    fxtconv -
check '--version' fxtconv --v
check '--force|--from-utf8|--from-utf8=' fxtconv --f
check '--force|--help|--output|--to-utf8|--to-utf8=' fxtconv decode --
check '--force|--from-utf8|--from-utf8=|--help|--output' fxtconv encode --
check '--force|--help|-f|-h' fxtconv info -
check '--to-utf8|--to-utf8=' fxtconv decode a.fxt --t
check '--force|--help|--output|--to-utf8|--to-utf8=|-f|-h|-o' fxtconv -o x.txt decode -
check '' fxtconv decode --from

# Operands: FXT files and folders for decode and info, any file for encode; decode and encode
# read one INPUT, info any number of FILEs.
check "$fxt" fxtconv decode ''
check "$fxt" fxtconv -f decode ''
check "$fxt" fxtconv -o out.txt decode ''
check "$fxt" fxtconv decode -o out.txt ''
check "$fxt" fxtconv decode --output = out.txt ''
check "$fxt" fxtconv decode --to-utf8 = 1250 ''
check "$fxt" fxtconv decode --to-utf8 ''
check 'with space.fxt' fxtconv decode w
check 'with space.fxt' fxtconv decode 'with\ s'
check 'with space.fxt' fxtconv decode '"with s'
check "with space.fxt" fxtconv decode "'with sp"
check 'a.fxt' fxtconv decode a
# shellcheck disable=SC2088 # what is typed: the completion reads the tilde
check '~/h.fxt|~/h.txt' fxtconv encode '~/h'
# shellcheck disable=SC2088
check '~/h.fxt' fxtconv decode '~/'
check '' fxtconv decode b
check '' fxtconv decode a.fxt ''
check "$all" fxtconv encode ''
check 'b.txt' fxtconv encode b
check '' fxtconv encode b.txt ''
check "$fxt" fxtconv info ''
check "$fxt" fxtconv info a.fxt c.FXT ''
check "$fxt" fxtconv info -f a.fxt ''
check "$fxt" fxtconv -- decode ''
check "$fxt" fxtconv decode -- ''
check '-dash.fxt' fxtconv decode -- -
check '-dash.fxt' fxtconv info a.fxt -- -d
check '' fxtconv decode -d

# Option arguments: any file for -o, the code pages for --to-utf8= and --from-utf8=, whether
# bash splits the word at "=" (as it does by default) or not.
check "$all" fxtconv decode -o ''
check "$all" fxtconv -o ''
check "$all" fxtconv decode -fo ''
check "$all" fxtconv decode --out ''
check "$all" fxtconv encode a.fxt --output ''
check "$all" fxtconv decode --output = ''
check "$all" fxtconv decode --output =
check 'b.txt' fxtconv decode --output = b
check 'with space.fxt' fxtconv decode -o 'with\ '
check '--output=b.txt' fxtconv decode --output=b
check '--output=with\ space.fxt' fxtconv decode --output=wi
check "$pages" fxtconv decode --to-utf8 =
check '1250|1251|1252|1253|1254|1255|1256|1257|1258' fxtconv decode --to-utf8 = 125
check '874' fxtconv encode --from = 8
check '--to-utf8=1250|--to-utf8=1251|--to-utf8=1252|--to-utf8=1253|--to-utf8=1254|--to-utf8=1255|--to-utf8=1256|--to-utf8=1257|--to-utf8=1258' \
    fxtconv decode --to-utf8=125
check '--to-utf8=1251' fxtconv decode --to-utf8=1251
check '--from=874' fxtconv --from=8
check '' fxtconv decode --force = y

# Redirections are the shell's: their targets are any file and are no operands.
check "$all" fxtconv decode a.fxt '>' ''
check "$all" fxtconv decode '>>' ''
check "$all" fxtconv decode 2 '>>' ''
check "$all" fxtconv decode '>|' ''
check "$all" fxtconv decode 2 '>'
check "$all" fxtconv decode '<'
check "$fxt" fxtconv '>' out.txt decode ''
check "$fxt" fxtconv decode 2 '>' err.txt ''
check "$fxt" fxtconv decode 2 '>>' err.txt ''
check '' fxtconv decode 2 ''

# The code pages offered are those fxtconv knows.
known=$("$fxtconv" decode --to-utf8=none 2>&1 >/dev/null | sed -n 's/.*(known: \(.*\))$/\1/p')
known=$(tr -d ' ' <<<"$known" | tr ',' '\n' | LC_ALL=C sort | paste -sd '|')
if [[ $known == "$pages" ]]; then
    ((passed++))
else
    fail "fxtconv knows the code pages '$known', the completion offers '$pages'"
fi

echo "$passed passed, $failed failed"
((failed == 0))
