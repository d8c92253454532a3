#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root, runs the packaged
# binary on the sample file, checks its hardening with hardening-check and the
# package with lintian, which may report no tag but the overridden ones.
set -eu
build=$1
sample=$2
# After "sudo cmake --install" the build's install records belong to root, and
# installing again as anyone else cannot write them.
for record in "$build/install_manifest.txt" "$build/uninstall_manifest.txt"; do
    if [[ -e $record && ! -w $record ]]; then
        echo "$record is not writable (installed with sudo?): skipping"
        exit 77
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

missing=()
for tool in lintian hardening-check; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]} > 0)); then
    if [[ -n ${TOVRAKEL_REQUIRE_TOOLS:-} ]]; then
        echo "FAIL: ${missing[*]} not installed"
        exit 1
    fi
    echo "${missing[*]} not installed: skipping the package check"
    exit 77
fi

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
package=$(ls "$work"/tovrakel_*.deb)

for field in Package Version Architecture Maintainer Section Description Depends; do
    [[ -n $(dpkg-deb -f "$package" "$field") ]] || { echo "FAIL: no $field field"; exit 1; }
done
[[ $(dpkg-deb -f "$package" Depends) == *libc6* ]] ||
    { echo "FAIL: the dependencies were not computed"; exit 1; }

dpkg-deb -x "$package" "$work/root"
for file in usr/bin/tovrakel usr/share/man/man1/tovrakel.1.gz \
            usr/share/doc/tovrakel/copyright usr/share/doc/tovrakel/LICENSE \
            usr/share/doc/tovrakel/changelog.gz usr/share/bash-completion/completions/tovrakel \
            usr/share/zsh/vendor-completions/_tovrakel \
            usr/share/fish/vendor_completions.d/tovrakel.fish usr/share/lintian/overrides/tovrakel; do
    [[ -f $work/root/$file ]] || { echo "FAIL: the package has no /$file"; exit 1; }
done
# Both must run and report: two runs that fail alike would compare equal.
expected=$("$build/tovrakel" "$sample") ||
    { echo "FAIL: the built binary does not run: $expected"; exit 1; }
actual=$("$work/root/usr/bin/tovrakel" "$sample") ||
    { echo "FAIL: the packaged binary does not run: $actual"; exit 1; }
[[ $expected == *"Processing $sample:"* ]] ||
    { echo "FAIL: the built binary prints no report: ${expected:0:300}"; exit 1; }
[[ $actual == "$expected" ]] || { echo "FAIL: the packaged binary reports differently"; exit 1; }

# Control-flow protection needs every object linked in to carry the x86 IBT and
# SHSTK notes; Debian 12's C start-up files carry none, so no binary of its own
# has it either (/usr/bin/ls fails that check too). Every other check must pass.
if ! hardening=$(hardening-check --nocfprotection "$work/root/usr/bin/tovrakel"); then
    echo "$hardening"
    echo "FAIL: hardening-check"
    exit 1
fi

# Overridden tags show as O:, each with its reason as N: lines.
report=$(lintian --pedantic --display-info --display-experimental --show-overrides \
                 "$package" 2>/dev/null) || true
[[ -n $report ]] && echo "$report"
if grep -qv -e '^O:' -e '^N:' -e '^$' <<<"$report"; then
    echo "FAIL: lintian reports tags that are not overridden"
    exit 1
fi
echo "package: built, unpacked, ran, hardened, lintian clean"
