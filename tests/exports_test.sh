#!/usr/bin/env bash
# A shared libtovrakel exports the functions of tovrakel.h and nothing else,
# carries its versioned SONAME and needs no C++ runtime.
#   exports_test.sh NM READELF LIBRARY
set -eu
nm=$1
readelf=$2
library=$3

exported=$("$nm" -D --defined-only "$library" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort)
expected=$(printf '%s\n' tovrakel_find_all tovrakel_report tovrakel_report_buffered tovrakel_settings_init \
             tovrakel_version)
if [[ $exported != "$expected" ]]; then
    echo "FAIL: $library exports:"
    echo "$exported"
    exit 1
fi
dynamic=$("$readelf" -d "$library")
[[ $dynamic == *"Library soname: [libtovrakel.so.1]"* ]] ||
    { echo "FAIL: no SONAME libtovrakel.so.1:"; echo "$dynamic"; exit 1; }
if [[ $dynamic == *"libstdc++"* ]]; then
    echo "FAIL: $library needs the C++ runtime"
    exit 1
fi
echo "shared library: exports the interface alone, SONAME libtovrakel.so.1"
