#!/usr/bin/env bash
# Checks that a Windows binary imports from the system's DLLs only, so that
# the .exe alone can be handed to a user. Usage: system_dlls_test.sh OBJDUMP EXE
set -euo pipefail
objdump=$1
binary=$2

dlls=$("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p')
if [[ -z $dlls ]]; then
  echo "FAIL: no imported DLL found in $binary"
  exit 1
fi
status=0
while read -r dll; do
  case "${dll,,}" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll) echo "system DLL: $dll" ;;
    *)
      echo "FAIL: $binary imports $dll, which is not one of the system DLLs that it may need"
      status=1
      ;;
  esac
done <<<"$dlls"
exit "$status"
