#!/usr/bin/env bash
# Runs every example of README.md, an indented "$ build/tovrakel ..." line with
# the output under it, from the repository root, and compares the whole output.
#   readme_examples_test.sh README BINARY
set -u
readme=$(realpath "$1")
binary=$(realpath "$2")
cd "$(dirname "$readme")"

failures=0
examples=0
check() {  # the command line, then the expected output
    local words
    read -ra words <<<"$1"
    local actual
    actual=$("$binary" "${words[@]:1}"; echo "status $?")
    examples=$((examples + 1))
    if [[ $actual != "$2"$'\n'"status 0" ]]; then
        echo "FAIL: '$1' prints:"
        echo "$actual"
        failures=$((failures + 1))
    fi
}

# An example's output runs to the first line that is neither indented nor
# empty; the empty lines at its end belong to the text around it.
command=""
output=""
while IFS= read -r line || [[ -n $line ]]; do
    if [[ -n $command ]]; then
        if [[ $line == "    "* || -z $line ]] && [[ $line != "    \$ "* ]]; then
            output+=${line#    }$'\n'
            continue
        fi
        while [[ $output == *$'\n\n' ]]; do output=${output%$'\n'}; done
        check "$command" "${output%$'\n'}"
        command=""
    fi
    if [[ $line == "    \$ build/tovrakel "* ]]; then
        command=${line#    \$ }
        output=""
    fi
done <"$readme"
[[ -n $command ]] && check "$command" "${output%$'\n'}"

if ((examples == 0)); then
    echo "FAIL: no example found in $readme"
    exit 1
fi
if ((failures > 0)); then
    echo "$failures of $examples README examples differ"
    exit 1
fi
echo "README: all $examples examples print what it shows"
