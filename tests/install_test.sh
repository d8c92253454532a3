#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses what was installed: the
# binary on the sample file, the manual page through man, the completion.
set -eu
build=$1
sample=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/tovrakel share/man/man1/tovrakel.1.gz share/bash-completion/completions/tovrakel \
            share/doc/tovrakel/copyright; do
    [[ -f $prefix/$file ]] || { echo "FAIL: $file was not installed"; exit 1; }
done

cmp <("$prefix/bin/tovrakel" "$sample") <("$build/tovrakel" "$sample") ||
    { echo "FAIL: the installed binary reports differently"; exit 1; }

page=$(MANPATH=$prefix/share/man MANWIDTH=80 man tovrakel 2>&1)
[[ $page == *"tovrakel - search the start of a binary file"* ]] ||
    { echo "FAIL: man tovrakel shows: ${page:0:300}"; exit 1; }

source "$prefix/share/bash-completion/completions/tovrakel"
[[ $(complete -p tovrakel) == *"-F _tovrakel tovrakel" ]] ||
    { echo "FAIL: the installed completion does not register"; exit 1; }
echo "install: binary, manual page and completion in place"
