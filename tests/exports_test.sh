#!/usr/bin/env bash
# A shared libtovrakel exports the functions of tovrakel.h and nothing else,
# each in the version node of the interface that brought it, carries its
# versioned SONAME and needs no C++ runtime.
#   exports_test.sh NM READELF LIBRARY
set -eu
nm=$1
readelf=$2
library=$3

# Each function with the version node of the interface that brought it.
exported=$("$nm" -D --defined-only "$library" | awk '$2 != "A" { print $3 }' | sort)
expected=$(printf '%s@@TOVRAKEL_1\n' tovrakel_find_all tovrakel_report tovrakel_report_buffered \
             tovrakel_settings_init tovrakel_version
           printf '%s@@TOVRAKEL_1.1\n' tovrakel_scan_file tovrakel_scan_file_range \
             tovrakel_scan_memory tovrakel_scanner_feed tovrakel_scanner_finish tovrakel_scanner_free \
             tovrakel_scanner_new tovrakel_scanner_new_text tovrakel_scanner_pending \
             tovrakel_scanner_window tovrakel_status_text \
             tovrakel_text_file_range tovrakel_text_memory
           printf '%s@@TOVRAKEL_1.2\n' tovrakel_scan_file_range_progress tovrakel_scan_memory_progress \
             tovrakel_text_file_range_progress tovrakel_text_memory_progress)
expected=$(sort <<<"$expected")
if [[ $exported != "$expected" ]]; then
    echo "FAIL: $library exports:"
    echo "$exported"
    echo "instead of:"
    echo "$expected"
    exit 1
fi
dynamic=$("$readelf" -d "$library")
[[ $dynamic == *"Library soname: [libtovrakel.so.1]"* ]] ||
    { echo "FAIL: no SONAME libtovrakel.so.1:"; echo "$dynamic"; exit 1; }
if [[ $dynamic == *"libstdc++"* ]]; then
    echo "FAIL: $library needs the C++ runtime"
    exit 1
fi
echo "shared library: exports the interface alone, by version node, SONAME libtovrakel.so.1"
