#!/usr/bin/env bash
# Checks the manual page: no groff warning, nothing for mandoc's lint, and, as
# man shows it at every width from 50 to 110 columns, no word or option name
# hyphenated across lines, every message on a line of its own with nothing
# after it, and a SEE ALSO section.
set -u
page=$(realpath "$1")
export LC_ALL=C.UTF-8
failures=0
declare -A reported
fail() {  # each fault once, at the first width that shows it
    local key=${*% at width *}
    [[ -n ${reported[$key]-} ]] && return
    reported[$key]=1
    echo "FAIL: $*"
    failures=$((failures + 1))
}

source "$(dirname "$0")/shell_checks.sh"
needs_tools "the manual page check" mandoc man

warnings=$(groff -man -ww -z "$page" 2>&1)
[[ -z $warnings ]] || fail "groff warns: $warnings"
lint=$(mandoc -Tlint "$page" 2>&1)
[[ -z $lint ]] || fail "mandoc -Tlint: $lint"

render() {  # the page as man shows it, WIDTH columns wide
    MANWIDTH=$1 MANPAGER=cat MAN_DISABLE_SECCOMP=1 man -l "$page" 2>&1
}

# Every word of the page, set so wide that no line breaks inside a paragraph:
# a word broken at a hyphen is whole only if it has that hyphen here.
declare -A words
for word in $(render 1000); do
    words[${word//‐/-}]=1
done

messages=("No input file!" "Missing value for option!" "Could not allocate buffers!"
          "Could not open inputfile!" "No data read!")
for width in $(seq 50 110); do
    text=$(render "$width")
    [[ $text == *"!."* ]] && fail "a message runs into a full stop at width $width"
    for message in "${messages[@]}"; do
        grep -qxE "[[:space:]]*$message" <<<"$text" ||
            fail "'$message' is not a line of its own at width $width"
    done
    # A line that ends in a hyphen (or groff's U+2010 hyphen) within a word.
    while IFS=$'\t' read -r head tail; do
        [[ -n ${words[$head-$tail]-} ]] || fail "'$head‐' / '$tail' is hyphenated at width $width"
    done < <(awk '{ sub(/[[:space:]]+$/, "") }
                  previous != "" { split($0, next_words, " "); print previous "\t" next_words[1]; previous = "" }
                  /[[:alnum:]](-|‐)$/ { n = split($0, line_words, " "); previous = line_words[n]; sub(/(-|‐)$/, "", previous) }' \
                <<<"$text")
done

text=$(render 80)
see_also=$(sed -n '/^SEE ALSO$/,/^[^ ]/p' <<<"$text")
for reference in "strings(1)" "od(1)" "xxd(1)"; do
    [[ $see_also == *"$reference"* ]] || fail "SEE ALSO does not name $reference"
done

if ((failures > 0)); then
    echo "$failures manual page check(s) failed"
    exit 1
fi
echo "manual page: no warnings, no hyphenation, messages as lines, SEE ALSO"
