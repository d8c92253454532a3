#!/usr/bin/env bash
# The choice of the AVX2 copy, on processors emulated by qemu-user. Each of
# the copy's -m flags names features that the compiler may use anywhere in
# its code; on a processor that has all of them, less any one, the copy must
# not be picked, for the scans nor the finds (copy_probe tells which is), and the tool must print the
# baseline copy's whole report, as on a processor without AVX (Nehalem), and
# exit as it does there.
#   processor_models_test.sh TOOL PROBE SAMPLE FLAG...
set -u
export LC_ALL=C
tool=$1
probe=$2
sample=$3
shift 3
source "$(dirname "$0")/shell_checks.sh"
needs_tools "the emulated processor models" qemu-x86_64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# qemu's names of the features that a flag lets the compiler use.
features_of() {
    case $1 in
        # AVX2 extends AVX, whose YMM registers the system saves only where
        # the processor has XSAVE.
        -mavx2) echo avx2 avx xsave ;;
        -mavx) echo avx xsave ;;
        -mfma) echo fma ;;
        -mbmi) echo bmi1 ;;
        -mbmi2) echo bmi2 ;;
        -mlzcnt) echo abm ;;
        -mpopcnt) echo popcnt ;;
        -mmovbe) echo movbe ;;
        -mf16c) echo f16c ;;
        *) return 1 ;;
    esac
}
features=()
for flag in "$@"; do
    if ! named=$(features_of "$flag"); then
        echo "FAIL: no qemu feature known for $flag: add it to features_of"
        exit 1
    fi
    for feature in $named; do
        [[ " ${features[*]} " == *" $feature "* ]] || features+=("$feature")
    done
done
if ((${#features[@]} == 0)); then
    echo "FAIL: no feature flags given"
    exit 1
fi
echo "features of the AVX2 copy's flags ($*): ${features[*]}"

# qemu's model with every feature that it emulates, and one without AVX.
base=max
without_avx=Nehalem

# The tool's cases: the sample, and the tool's own bytes (code, tables,
# text) under settings that take each section's paths.
cases=(
    "$sample"
    "-length 1000000 $tool"
    "-length 1000000 -swap -align 4 $tool"
    "-length 1000000 -int -min -2147483648 -max 2147483647 $tool"
    "-length 1000000 -float -double -smallfloat 0 $tool"
    "-length 1000000 -string -minstrlen 1 $tool"
)

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs every case on the processor model given, into $work/MODEL.N.*.
run_cases() {
    local model=$1 n=0 status
    for case in "${cases[@]}"; do
        # shellcheck disable=SC2086 # each case is its words
        qemu-x86_64 -cpu "$model" "$tool" $case >"$work/$model.$n.out" 2>"$work/$model.$n.err"
        status=$?
        echo "$status" >"$work/$model.$n.status"
        n=$((n + 1))
    done
}

copy_on() {
    qemu-x86_64 -cpu "$1" "$probe" 2>&1
}

# The models themselves: the base must run the AVX2 copy (else it lacks a
# feature, and taking one away shows nothing), the other the baseline.
if [[ $(copy_on $base) != "avx2_copy avx2_copy" ]]; then
    echo "FAIL: qemu's $base model does not run the AVX2 copy: $(copy_on $base)"
    exit 1
fi
if [[ $(copy_on $without_avx) != "baseline_copy baseline_copy" ]]; then
    echo "FAIL: qemu's $without_avx model does not run the baseline copy: $(copy_on $without_avx)"
    exit 1
fi
run_cases "$without_avx"
for ((n = 0; n < ${#cases[@]}; ++n)); do
    if [[ $(cat "$work/$without_avx.$n.status") != 0 || ! -s $work/$without_avx.$n.out ]]; then
        fail "case ${cases[n]}: no report on $without_avx (status $(cat "$work/$without_avx.$n.status"))"
    fi
done

for feature in "${features[@]}"; do
    model=$base,-$feature
    copy=$(copy_on "$model")
    if [[ $copy != "baseline_copy baseline_copy" ]]; then
        fail "$model runs $copy, not the baseline copy"
    fi
    run_cases "$model"
    for ((n = 0; n < ${#cases[@]}; ++n)); do
        for part in status out err; do
            if ! cmp -s "$work/$without_avx.$n.$part" "$work/$model.$n.$part"; then
                fail "$model, case ${cases[n]}: its $part differs from $without_avx's" \
                    "(status $(cat "$work/$model.$n.status"); $(head -c 200 "$work/$model.$n.err"))"
            fi
        done
    done
    echo "$model: $copy"
done
if ((failures > 0)); then
    echo "$failures failures"
    exit 1
fi
echo "every model without one of the features ran the baseline copy's report"
