#!/usr/bin/env bash
# Checks the bash completion: option names where an option may stand, file
# names elsewhere, nothing where a value is due.
set -u
export LC_ALL=C
script=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch -- data.bin dump.img -odd.bin

source "$script"
failures=0

complete_line() {  # the words of the line; the last one is being completed
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tovrakel
    printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' ' -
}

expect() {  # expected replies, then the words
    local expected=$1
    shift
    local actual
    actual=$(complete_line "$@")
    if [[ $actual != "$expected" ]]; then
        echo "FAIL: '$*' completes to '$actual', expected '$expected'"
        failures=$((failures + 1))
    fi
}

registered=$(complete -p tovrakel)
[[ $registered == "complete -o filenames -F _tovrakel tovrakel" ]] ||
    { echo "FAIL: registered as '$registered'"; failures=$((failures + 1)); }

expect "-align -all" tovrakel -al
expect "-min -minstrlen" tovrakel -min
expect "-smallfloat -string -swap" tovrakel -s
expect "-double" tovrakel -d
expect "-odd.bin" tovrakel -o
expect "data.bin dump.img" tovrakel d
expect "data.bin" tovrakel -int da
expect "" tovrakel -align ""
expect "" tovrakel -swap -minstrlen d
expect "" tovrakel -smallfloat -
expect "data.bin dump.img" tovrakel -min -int d
expect "-align -all" tovrakel -min -int -al
expect "-align -all -double -float -int -length -max -min -minstrlen -odd.bin -smallfloat -string -swap data.bin dump.img" tovrakel ""

if ((failures > 0)); then
    echo "$failures completion case(s) failed"
    exit 1
fi
echo "completion: all cases passed"
