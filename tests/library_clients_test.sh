#!/usr/bin/env bash
# Installs the library alone (its components) into a staging root, builds
# the C client by pkg-config and by CMake and the C++ client by CMake, at
# C++17 and at C++20, against what was installed, and runs them on real
# inputs under several settings: each report must be the tool's output after
# its "Processing" line, byte for byte, and the finds must be the lines of
# that report.
# The C example of the README's "Library" section is built and run too.
#   library_clients_test.sh BUILD SOURCE
set -eu
build=$1
source_dir=$2
source "$(dirname "$0")/shell_checks.sh"
needs_tools "the library clients check" pkg-config cc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

prefix=/opt/tovrakel
for component in dev runtime; do  # runtime: a shared library's own package
    DESTDIR=$work/root cmake --install "$build" --prefix "$prefix" --component $component >/dev/null
done
installed=$work/root$prefix
[[ ! -e $installed/bin ]] || { echo "FAIL: the dev component installs programs"; exit 1; }

clients=$source_dir/tests/clients
PKG_CONFIG_PATH=$(dirname "$(find "$installed" -name tovrakel.pc)")
export PKG_CONFIG_PATH
# A shared library is found where it was installed.
LD_LIBRARY_PATH=$(dirname "$PKG_CONFIG_PATH")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export LD_LIBRARY_PATH
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -pedantic "$clients/c/client.c" \
   $(pkg-config --cflags --libs tovrakel) -o "$work/c_pkgconfig" ||
    { echo "FAIL: the C client does not build by pkg-config"; exit 1; }
# The C++ client at C++17, which most projects that embed a library use, and
# at C++20; each checks the forms of data that the wrapper takes.
build_client() {
    local client=$1 directory=$2
    shift 2
    cmake -S "$clients/$client" -B "$work/$directory" -DCMAKE_PREFIX_PATH="$installed" \
          -DCMAKE_BUILD_TYPE=Release "$@" >"$work/$directory.log" 2>&1 &&
        cmake --build "$work/$directory" >>"$work/$directory.log" 2>&1 ||
        { cat "$work/$directory.log"; echo "FAIL: the $directory client does not build by CMake"
          exit 1; }
}
build_client c c
for standard in 17 20; do
    build_client cpp "cpp$standard" -DCMAKE_CXX_STANDARD=$standard
    compiled=$("$work/cpp$standard/client" forms) ||
        { echo "FAIL: the C++$standard client refuses a form of data"; exit 1; }
    [[ $compiled == 20${standard}* ]] ||
        { echo "FAIL: the C++$standard client was compiled at $compiled"; exit 1; }
done
programs=("$work/c_pkgconfig" "$work/c/client" "$work/cpp17/client" "$work/cpp20/client")

# The README's example: the indented lines from its first #include to the end of the block.
awk '/^## Library/ { section = 1 } section && /^    #include/ { block = 1 }
     block && /^[^ ]/ { exit } block { sub(/^    /, ""); print }' \
    "$source_dir/README.md" >"$work/find_ints.c"
[[ -s $work/find_ints.c ]] || { echo "FAIL: no C example in the README"; exit 1; }
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror "$work/find_ints.c" $(pkg-config --cflags --libs tovrakel) \
   -o "$work/find_ints" || { echo "FAIL: the README's example does not build"; exit 1; }
sample=$source_dir/samples/sample.bin
"$work/find_ints" "$sample" >"$work/example" || { echo "FAIL: the README's example fails"; exit 1; }
"$build/tovrakel" -int -length 1048576 "$sample" | tail -n +5 >"$work/expected"
[[ -s $work/expected ]] && cmp -s "$work/example" "$work/expected" ||
    { echo "FAIL: the README's example prints otherwise than tovrakel -int"; exit 1; }

# The examples of its "Streams" section: the scanner on the standard input,
# and the counts of each section's finds on every core.
readme_block() {  # the Nth indented block from an #include on, after that heading
    awk -v n="$1" '/^### Streams/ { section = 1 } section && /^    #include/ && !block { block = 1; count++ }
                   block && /^[^ ]/ { block = 0; if (count == n) exit }
                   block && count == n { sub(/^    /, ""); print }' "$source_dir/README.md"
}
readme_block 1 >"$work/scan_ints.c"
readme_block 2 >"$work/count_finds.c"
for example in scan_ints count_finds; do
    [[ -s $work/$example.c ]] || { echo "FAIL: no $example example in the README"; exit 1; }
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Wextra -Werror "$work/$example.c" $(pkg-config --cflags --libs tovrakel) \
       -o "$work/$example" || { echo "FAIL: the README's $example example does not build"; exit 1; }
done
# The tool's binary: pieces of 64 KiB, runs and numbers across them.
input=$build/tovrakel
size=$(stat -c %s "$input")
"$work/scan_ints" <"$input" >"$work/example" || { echo "FAIL: the README's scanner fails"; exit 1; }
"$build/tovrakel" -int -length "$size" "$input" | tail -n +5 >"$work/expected"
[[ -s $work/expected ]] && cmp -s "$work/example" "$work/expected" ||
    { echo "FAIL: the README's scanner prints otherwise than tovrakel -int"; exit 1; }
"$work/count_finds" "$input" >"$work/example" || { echo "FAIL: the README's counts fail"; exit 1; }
"$build/tovrakel" -length "$size" "$input" | tail -n +3 | awk '
    /^$/ { next }
    /^[A-Z]+( \(. bytes\))?:$/ { name = $1; sub(/:$/, "", name); order[++k] = name; next }
    { count[name]++ }
    END { for (i = 1; i <= k; i++) printf "%s %d\n", order[i], count[order[i]] }' >"$work/expected"
cmp -s "$work/example" "$work/expected" ||
    { echo "FAIL: the README's counts differ from the tool's report:"; cat "$work/example"; exit 1; }
"$work/count_finds" "$work/missing" 2>"$work/message" && { echo "FAIL: a missing file counted"; exit 1; }
[[ $(cat "$work/message") == "$work/missing: "*" (No such file or directory)" ]] ||
    { echo "FAIL: the README's counts say of a missing file:"; cat "$work/message"; exit 1; }

# The client's NAME=VALUE arguments for the tool's options.
client_arguments() {
    local sections="" words=()
    while (($# > 0)); do
        case $1 in
            -int) sections+=i ;;
            -float) sections+=f ;;
            -double) sections+=d ;;
            -string) sections+=s ;;
            -all) sections+=ifds ;;
            -swap) words+=(swap=1) ;;
            -length) shift ;;
            -*) words+=("${1#-}=$2"); shift ;;
        esac
        shift
    done
    words+=("sections=${sections:-ifds}")
    echo "${words[@]}"
}

inputs=("$source_dir/samples/sample.bin" "$build/tovrakel" "$source_dir/README.md"
        "$source_dir/fuzz/corpus/scan/reals")
cases=("" "-swap -align 4" "-int -min -5 -max 100000" "-string -minstrlen 1"
       "-float -double -smallfloat -1" "-align 0 -length 70000" "-align -3 -int -string"
       "-all -length 1" "-length 300000 -min -2147483648 -max 2147483647 -smallfloat 0")
checked=0
for input in "${inputs[@]}"; do
    for options in "${cases[@]}"; do
        read -ra words <<<"$options"
        length=1024
        for ((i = 0; i < ${#words[@]}; i++)); do
            [[ ${words[i]} == -length ]] && length=${words[i + 1]}
        done
        read -ra pairs <<<"$(client_arguments "${words[@]}")"
        "$build/tovrakel" "${words[@]}" "$input" >"$work/tool" ||
            { echo "FAIL: tovrakel $options $input"; exit 1; }
        tail -n +3 "$work/tool" >"$work/report"
        grep -av -e '^$' -e '^INT (4 bytes):$' -e '^FLOAT (4 bytes):$' \
                 -e '^DOUBLE (8 bytes):$' -e '^STRINGS:$' "$work/report" >"$work/lines" || true
        for program in "${programs[@]}"; do
            "$program" report "$input" "$length" "${pairs[@]}" >"$work/client" ||
                { echo "FAIL: $program report $input $length ${pairs[*]}"; exit 1; }
            cmp -s "$work/client" "$work/report" ||
                { echo "FAIL: $program reports otherwise than tovrakel $options $input"; exit 1; }
            "$program" finds "$input" "$length" "${pairs[@]}" >"$work/client" ||
                { echo "FAIL: $program finds $input $length ${pairs[*]}"; exit 1; }
            cmp -s "$work/client" "$work/lines" ||
                { echo "FAIL: $program finds otherwise than tovrakel $options $input"; exit 1; }
            checked=$((checked + 1))
        done
    done
done
echo "library: the installed C and C++ clients match the tool in $checked runs of each kind"
