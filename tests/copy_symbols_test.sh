#!/usr/bin/env bash
# Every function that the files of a copy of the scans define for the linker
# lies in that copy's namespace: of an inline function defined in several
# files, the linker keeps one body, which for a function outside the
# namespace could be the AVX2 copy's, called from the baseline. (Data, such as
# the sanitizers' type descriptions, runs nowhere.)
#   copy_symbols_test.sh NM NAMESPACE OBJECT...
set -euo pipefail
nm=$1
namespace=$2
shift 2
# Names in the namespace mangle as _ZN, its length and its name.
mangled=_ZN${#namespace}$namespace
# Nor do they hold a static initializer, which would run on every processor
# at start-up.
strays=$("$nm" --defined-only "$@" | awk -v prefix="$mangled" '
  NF >= 3 && (($2 ~ /^[TW]$/ && index($3, prefix) != 1) || $3 ~ /^_GLOBAL__sub_I/) { print $3 }')
if [[ -n $strays ]]; then
  echo "defined outside namespace $namespace, or run at start-up:"
  echo "$strays" | c++filt
  exit 1
fi
echo "every function of $# files lies in $namespace"
