#!/usr/bin/env bash
# A C client compiled against interface 1.0's header runs unchanged on this
# build's shared library: it binds to the functions' TOVRAKEL_1 versions, and
# its reports and finds are the tool's.
#   interface_1_0_test.sh NM CLIENT TOOL SAMPLE
set -eu
nm=$1
client=$2
tool=$3
sample=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bound=$("$nm" -D --undefined-only "$client" | awk '/tovrakel_/ { print $2 }' | sort)
expected=$(printf '%s@TOVRAKEL_1\n' tovrakel_find_all tovrakel_report tovrakel_settings_init | sort)
if [[ $bound != "$expected" ]]; then
    echo "FAIL: the 1.0 client binds to:"
    echo "$bound"
    exit 1
fi

checked=0
# The client's NAME=VALUE arguments, then the tool's options for the same report.
while IFS='|' read -r pairs options; do
    read -ra pairs <<<"$pairs"
    read -ra options <<<"$options"
    "$tool" "${options[@]}" -length 4096 "$sample" | tail -n +3 >"$work/report"
    grep -av -e '^$' -e '^INT (4 bytes):$' -e '^FLOAT (4 bytes):$' -e '^DOUBLE (8 bytes):$' \
             -e '^STRINGS:$' "$work/report" >"$work/lines" || true
    "$client" report "$sample" 4096 "${pairs[@]}" >"$work/client"
    cmp -s "$work/client" "$work/report" ||
        { echo "FAIL: the 1.0 client's report differs from tovrakel ${options[*]}"; exit 1; }
    "$client" finds "$sample" 4096 "${pairs[@]}" >"$work/client"
    cmp -s "$work/client" "$work/lines" ||
        { echo "FAIL: the 1.0 client's finds differ from tovrakel ${options[*]}"; exit 1; }
    checked=$((checked + 1))
done <<'CASES'
sections=ifds|
sections=if swap=1 align=4|-int -float -swap -align 4
sections=s minstrlen=1|-string -minstrlen 1
sections=d smallfloat=-1|-double -smallfloat -1
CASES
echo "interface 1.0: its client binds to TOVRAKEL_1 and matches the tool in $checked cases"
