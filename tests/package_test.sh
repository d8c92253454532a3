#!/usr/bin/env bash
# Builds the Debian packages, which CPack must build without a warning, checks
# the fields of each, unpacks the tool's into a temporary root, runs the
# packaged binary on the sample file, checks its hardening with hardening-check,
# looks for the library's files in libtovrakel-dev (and, in a shared build, in
# libtovrakel1), and checks every package with lintian, which may report no tag
# but the overridden ones.
set -eu
build=$1
sample=$2
source "$(dirname "$0")/shell_checks.sh"
needs_writable_install_records "$build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

needs_tools "the package check" lintian hardening-check

# CPack and the tools it runs (dpkg-shlibdeps) say what they had to guess
# or leave out; a package built as intended makes them say none of it.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
if sed "s|$work||g" "$work/cpack.log" | grep -i -e warn -e 'not set' -e error; then
    echo "FAIL: cpack warns"
    exit 1
fi
package=$(ls "$work"/tovrakel_*.deb)

# Every package: the fields filled, its dependencies stated, and the
# maintainer the one that doc/copyright names as upstream, as the authors.
address=$(sed -n 's/^Upstream-Contact: .*\(<[^>]*>\)$/\1/p' "$(dirname "$0")/../doc/copyright")
for deb in "$work"/*.deb; do
    for field in Package Version Architecture Maintainer Section Description Depends; do
        [[ -n $(dpkg-deb -f "$deb" "$field") ]] ||
            { echo "FAIL: no $field field in $(basename "$deb")"; exit 1; }
    done
    [[ -n $address && $(dpkg-deb -f "$deb" Maintainer) == "tovrakel authors $address" ]] ||
        { echo "FAIL: $(basename "$deb") is maintained by $(dpkg-deb -f "$deb" Maintainer)"; exit 1; }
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
lintian_clean() {
    local report
    report=$(lintian --pedantic --display-info --display-experimental --show-overrides \
                     "$1" 2>/dev/null) || true
    [[ -n $report ]] && echo "$report"
    if grep -qv -e '^O:' -e '^N:' -e '^$' <<<"$report"; then
        echo "FAIL: lintian reports tags that are not overridden in $(basename "$1")"
        exit 1
    fi
}
lintian_clean "$package"

library_package=$(ls "$work"/libtovrakel-dev_*.deb)
[[ $(dpkg-deb -f "$library_package" Section) == libdevel ]] ||
    { echo "FAIL: libtovrakel-dev is not in section libdevel"; exit 1; }
dpkg-deb -x "$library_package" "$work/library"
libdir=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
library=libtovrakel.a
if [[ -L $work/library/$libdir/libtovrakel.so ]]; then
    # A shared build: the library itself is in libtovrakel1, the link to it here.
    library=libtovrakel.so
    runtime_package=$(ls "$work"/libtovrakel1_*.deb)
    dpkg-deb -x "$runtime_package" "$work/runtime"
    for file in "$libdir/libtovrakel.so.1" usr/share/doc/libtovrakel1/copyright; do
        [[ -e $work/runtime/$file ]] || { echo "FAIL: libtovrakel1 has no /$file"; exit 1; }
    done
    [[ $(dpkg-deb -f "$library_package" Depends) == *"libtovrakel1 (= "* ]] ||
        { echo "FAIL: libtovrakel-dev does not depend on libtovrakel1"; exit 1; }
    lintian_clean "$runtime_package"
fi
for file in usr/include/tovrakel/tovrakel.h usr/include/tovrakel/tovrakel.hpp \
            "$libdir/$library" "$libdir/cmake/tovrakel/tovrakel-config.cmake" \
            "$libdir/pkgconfig/tovrakel.pc" usr/share/doc/libtovrakel-dev/copyright; do
    [[ -e $work/library/$file || -L $work/library/$file ]] ||
        { echo "FAIL: libtovrakel-dev has no /$file"; exit 1; }
done
[[ ! -e $work/library/usr/bin ]] || { echo "FAIL: libtovrakel-dev holds programs"; exit 1; }
lintian_clean "$library_package"
# The Python package, when the static build has the module: unpacked into an empty
# root, Debian's interpreter imports it from there and writes the tool's report.
# A shared build packages no module (see packaging.cmake).
if compgen -G "$build/python/tovrakel/_tovrakel*.so" >/dev/null && [[ $library == libtovrakel.a ]]; then
    python_package=$(ls "$work"/python3-tovrakel_*.deb)
    [[ $(dpkg-deb -f "$python_package" Depends) == *python3-numpy* ]] ||
        { echo "FAIL: python3-tovrakel does not depend on python3-numpy"; exit 1; }
    dpkg-deb -x "$python_package" "$work/python"
    site=$work/python/usr/lib/python3/dist-packages
    for file in tovrakel/__init__.py tovrakel/__init__.pyi tovrakel/py.typed tovrakel/dask.py; do
        [[ -f $site/$file ]] || { echo "FAIL: python3-tovrakel has no $file"; exit 1; }
    done
    sample_path=$(realpath "$sample")
    expected=$("$build/tovrakel" -length 100000 "$sample" | tail -n +3; echo x)
    actual=$(cd "$work" && env -i PATH=/usr/bin:/bin PYTHONNOUSERSITE=1 PYTHONPATH="$site" \
             /usr/bin/python3 -c 'import sys, tovrakel
assert tovrakel.__file__.startswith(sys.argv[1]), tovrakel.__file__
sys.stdout.buffer.write(tovrakel.report(sys.argv[2]))' "$site" "$sample_path"; echo x)
    [[ $actual == "$expected" ]] ||
        { echo "FAIL: the packaged Python module reports:"; echo "$actual"; exit 1; }
    lintian_clean "$python_package"
fi
echo "packages: built, unpacked, ran, hardened, lintian clean"
