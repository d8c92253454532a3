#!/usr/bin/env bash
# Installs the build into a prefix that does not exist yet, below one that
# does, and uses what was installed: the binary on the sample file, the manual
# page through man, each shell's completion from where that shell looks. Then
# uninstalls, which must remove every directory that the install created and
# keep the one that was there. An install under a DESTDIR is not recorded, and
# the uninstall says so.
set -eu
build=$1
sample=$2
source "$(dirname "$0")/shell_checks.sh"
needs_writable_install_records "$build"
root=$(mktemp -d)
mkdir "$root/usr"
prefix=$root/usr/local/tovrakel
saved=$(mktemp -d)
# The uninstall record belongs to the build's own install, if it had one.
record=$build/uninstall_manifest.txt
[[ -f $record ]] && cp -p "$record" "$saved/"
restore() {
    if [[ -f $saved/uninstall_manifest.txt ]]; then
        cp -p "$saved/uninstall_manifest.txt" "$record"
    else
        rm -f "$record"
    fi
    rm -rf "$root" "$saved"
}
trap restore EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/tovrakel share/man/man1/tovrakel.1.gz share/bash-completion/completions/tovrakel \
            share/zsh/site-functions/_tovrakel share/fish/vendor_completions.d/tovrakel.fish \
            share/doc/tovrakel/copyright share/doc/tovrakel/LICENSE share/doc/tovrakel/changelog.gz; do
    [[ -f $prefix/$file ]] || { echo "FAIL: $file was not installed"; exit 1; }
done
[[ ! -e $prefix/share/lintian ]] || { echo "FAIL: lintian overrides outside a package"; exit 1; }

expect_same_report "$build" "$prefix/bin/tovrakel" "$sample" installed
if readelf -S -W "$prefix/bin/tovrakel" | grep -q '\.comment'; then
    echo "FAIL: the installed binary keeps its .comment section"
    exit 1
fi

page=$(MANPATH=$prefix/share/man MANWIDTH=80 man tovrakel 2>&1)
[[ $page == *"tovrakel - search the start of a binary file"* ]] ||
    { echo "FAIL: man tovrakel shows: ${page:0:300}"; exit 1; }

source "$prefix/share/bash-completion/completions/tovrakel"
[[ $(complete -p tovrakel) == *"-F _tovrakel tovrakel" ]] ||
    { echo "FAIL: the installed completion does not register"; exit 1; }
if command -v zsh >/dev/null; then
    registered=$(zsh -fc 'fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -D
                          print -r -- $_comps[tovrakel]' zsh "$prefix/share/zsh/site-functions")
    [[ $registered == _tovrakel ]] || { echo "FAIL: zsh finds no completion"; exit 1; }
fi
if command -v fish >/dev/null; then
    # fish loads a command's completion once the command is on the path.
    replies=$(PATH=$prefix/bin:$PATH XDG_DATA_DIRS=$prefix/share HOME=$saved XDG_CONFIG_HOME=$saved \
              XDG_DATA_HOME=$saved fish -c 'complete -C "tovrakel -minst"')
    [[ $replies == -minstrlen* ]] || { echo "FAIL: fish finds no completion"; exit 1; }
fi

cmake --build "$build" --target uninstall >/dev/null
left=$(find "$root" -mindepth 1)
[[ $left == "$root/usr" ]] || { echo "FAIL: uninstall leaves:"; echo "$left"; exit 1; }

DESTDIR=$root/stage cmake --install "$build" --prefix /usr/local >/dev/null
[[ -f $root/stage/usr/local/bin/tovrakel ]] || { echo "FAIL: nothing installed under DESTDIR"; exit 1; }
if said=$(cmake --build "$build" --target uninstall 2>&1); then
    echo "FAIL: an uninstall after an install under DESTDIR alone removed something:"
    echo "$said"
    exit 1
fi
[[ $(tr -s ' \n' ' ' <<<"$said") == *"cmake --install records one unless DESTDIR is set"* ]] ||
    { echo "FAIL: the uninstall says: $said"; exit 1; }
echo "install: binary, manual page and completions in place; uninstall leaves what was there"
