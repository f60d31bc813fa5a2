#!/bin/sh
# Every DLL a Windows program imports must be one of the KnownDLLs, which
# Windows loads from System32 only: any other name is looked for beside the
# program first, where a planted DLL would run with the program's (often
# elevated) rights.
# Usage: imports_test.sh OBJDUMP PROGRAM...
objdump=$1
shift
known=" advapi32.dll clbcatq.dll combase.dll comdlg32.dll coml2.dll gdi32.dll gdiplus.dll imagehlp.dll imm32.dll kernel32.dll msctf.dll msvcrt.dll normaliz.dll nsi.dll ole32.dll oleaut32.dll psapi.dll rpcrt4.dll sechost.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll user32.dll wldap32.dll ws2_32.dll "
failures=0
for program in "$@"; do
  names=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
  if [ -z "$names" ]; then
    echo "FAIL: no imports read from $program"
    failures=$((failures + 1))
  fi
  for name in $names; do
    case "$known" in
      *" $name "*) echo "ok: $(basename "$program") imports $name" ;;
      *) echo "FAIL: $(basename "$program") imports $name, which is not a KnownDLL"; failures=$((failures + 1)) ;;
    esac
  done
done
[ "$failures" = 0 ]
