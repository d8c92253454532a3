#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root, runs the packaged
# binary on the sample file and checks the package with lintian.
set -eu
build=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >/dev/null
package=$(ls "$work"/tovrakel_*.deb)

for field in Package Version Architecture Maintainer Section Description Depends; do
    [[ -n $(dpkg-deb -f "$package" "$field") ]] || { echo "FAIL: no $field field"; exit 1; }
done
[[ $(dpkg-deb -f "$package" Depends) == *libc6* ]] ||
    { echo "FAIL: the dependencies were not computed"; exit 1; }

dpkg-deb -x "$package" "$work/root"
cmp <("$work/root/usr/bin/tovrakel" "$sample") <("$build/tovrakel" "$sample") ||
    { echo "FAIL: the packaged binary reports differently"; exit 1; }
[[ -f $work/root/usr/share/man/man1/tovrakel.1.gz ]] || { echo "FAIL: no manual page"; exit 1; }

if ! command -v lintian >/dev/null; then
    if [[ -n ${TOVRAKEL_REQUIRE_LINTIAN:-} ]]; then
        echo "FAIL: lintian is not installed"
        exit 1
    fi
    echo "lintian is not installed: skipping its check"
    exit 77
fi
# Errors fail the test; warnings are shown.
report=$(lintian "$package" 2>/dev/null) || true
[[ -n $report ]] && echo "$report"
if grep -q '^E:' <<<"$report"; then
    echo "FAIL: lintian reports errors"
    exit 1
fi
echo "package: built, unpacked, ran, lintian clean of errors"
