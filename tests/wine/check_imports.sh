#!/usr/bin/env bash
# Checks the shipped Windows modules against the lowest Windows version they declare (XP, 5.1):
# the PE headers' OS and subsystem versions, no debug sections, and every imported call listed
# in xp_imports.txt. Usage: check_imports.sh MODULE...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
objdump=${DV_OBJDUMP:-i686-w64-mingw32-objdump}
allowed=$(grep -v '^\s*\(#\|$\)' "$here/xp_imports.txt" | awk '{print toupper($1)" "$2}' | sort -u)

[ $# -gt 0 ] || { echo "check_imports: no modules given" >&2; exit 2; }
failed=0
for module in "$@"; do
    name=$(basename "$module")
    headers=$("$objdump" -p "$module")
    for field in MajorOSystemVersion:5 MinorOSystemVersion:1 MajorSubsystemVersion:5 MinorSubsystemVersion:1; do
        key=${field%:*} want=${field#*:}
        got=$(awk -v k="$key" '$1 == k {print $2}' <<<"$headers")
        if [ "$got" != "$want" ]; then
            echo "$name: $key is ${got:-missing}, want $want"; failed=1
        fi
    done
    debug=$("$objdump" -h "$module" | awk '$2 ~ /^\.debug/ {print $2}' | tr '\n' ' ')
    [ -z "$debug" ] || { echo "$name: debug sections: $debug"; failed=1; }
    # Rows of the import tables: "<tab>vma<tab> hint name"; an import by ordinal has no name.
    imports=$(awk '/^\tDLL Name:/ {dll = toupper($3)}
                   /^\t[0-9a-f]+\t +[0-9]+ +/ && dll != "" {print dll " " $3}
                   /^$/ {dll = ""}' <<<"$headers" | sort -u)
    [ -n "$imports" ] || { echo "$name: no import table found"; failed=1; }
    extra=$(comm -23 <(echo "$imports") <(echo "$allowed"))
    if [ -n "$extra" ]; then
        echo "$name: imports not known on Windows XP:"; sed 's/^/    /' <<<"$extra"; failed=1
    fi
    [ "$failed" -ne 0 ] || echo "$name: $(wc -l <<<"$imports") imports, all on Windows XP"
done
exit "$failed"
