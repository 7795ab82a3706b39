#!/usr/bin/env bash
# How many Ninja steps an edit of one header costs: rebuild-reach.sh HEADER... [-C BUILD_DIR]
# Prints "<steps> <header>" for each header. The build tree (build/ unless -C says otherwise)
# must be up to date; the header's time stamp is put back afterwards, so the tree stays so.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
headers=()
while [ $# -gt 0 ]; do
    case $1 in
        -C) build=$2; shift 2 ;;
        -h|--help) sed -n '2,4s/^# //p' "$0"; exit 0 ;;
        *) headers+=("$1"); shift ;;
    esac
done
[ ${#headers[@]} -gt 0 ] || { echo "usage: $0 HEADER... [-C BUILD_DIR]" >&2; exit 2; }
[ -f "$build/build.ninja" ] || { echo "no Ninja build in $build" >&2; exit 2; }

# A copy of the manifest that no edge produces: Ninja then plans the build without first
# re-running CMake for the globbed source lists, which would end a dry run at that step.
manifest=$(mktemp "$build/.rebuild-reach-XXXXXX.ninja")
stamp=$(mktemp)
touched=
cleanup() {
    [ -z "$touched" ] || touch -r "$stamp" "$touched"
    rm -f "$manifest" "$stamp"
}
trap cleanup EXIT
cp "$build/build.ninja" "$manifest"

steps() {
    local last
    last=$(ninja -C "$build" -f "$(basename "$manifest")" -n | tail -1)
    case $last in
        "ninja: no work to do.") echo 0 ;;
        \[*) last=${last#[}; echo "${last%%/*}" ;;
        *) echo "unexpected Ninja output: $last" >&2; return 1 ;;
    esac
}

pending=$(steps)
if [ "$pending" != 0 ]; then
    echo "the build in $build is not up to date ($pending steps to do): build it first" >&2
    exit 1
fi
for header in "${headers[@]}"; do
    file=$header
    [ -f "$file" ] || file=$top/$header
    [ -f "$file" ] || { echo "no such header: $header" >&2; exit 2; }
    touch -r "$file" "$stamp"
    touched=$file
    touch "$file"
    count=$(steps)
    touch -r "$stamp" "$file"
    touched=
    echo "$count $header"
done
