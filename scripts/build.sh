#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh                 the normal build in build/
#   scripts/build.sh sanitize        clang with AddressSanitizer, UBSan and the fuzzers, in build-sanitize/
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-normal}
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
jobs=$(nproc)

# No library includes a header of a folder above it.
python3 scripts/check-layers.py

case "$kind" in
normal)
    dir=build
    cmake -S . -B "$dir" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    ;;
sanitize)
    dir=build-sanitize
    cmake -S . -B "$dir" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DSONAREL_SANITIZE=ON -DSONAREL_FUZZ=ON -DSONAREL_BENCH=OFF >/dev/null
    ;;
*)
    echo "unknown build kind: $kind" >&2
    exit 2
    ;;
esac
cmake --build "$dir" -j "$jobs"
