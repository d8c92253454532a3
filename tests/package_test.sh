#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root, runs the packaged
# binary on the sample file, checks its hardening with hardening-check and the
# package with lintian, which may report no tag but the overridden ones.
set -eu
build=$1
sample=$2
source "$(dirname "$0")/shell_checks.sh"
needs_writable_install_records "$build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

needs_tools "the package check" lintian hardening-check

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
expect_same_report "$build" "$work/root/usr/bin/tovrakel" "$sample" packaged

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
