#!/usr/bin/env bash
# Configures and builds one build tree, warnings as errors.
#   scripts/build.sh                 the normal build in build/ (our libraries shared)
#   scripts/build.sh programs        only the programs of the normal build: the application, its
#                                    recording action and the command-line programs, in build/
#   scripts/build.sh release         GCC Release without tests and benchmarks, in build-release/
#                                    (static, as a packager builds and installs it)
#   scripts/build.sh sanitize        clang with AddressSanitizer, UBSan and the fuzzers, in
#                                    build-sanitize/ (static, as the fuzzers are)
#   scripts/build.sh tsan            clang with ThreadSanitizer, in build-tsan/ (shared libraries,
#                                    optimised a little so that the audio threads keep their pace)
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-normal}
common=(-G Ninja -DSONAREL_WERROR=ON)
if command -v ccache >/dev/null 2>&1; then
    common+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
targets=()
jobs=$(nproc)

# No library includes a header of a folder above it.
python3 scripts/check-layers.py

case "$kind" in
normal | programs)
    dir=build
    # Shared libraries of our own: an edit of a low library relinks only what changed.
    cmake -S . -B "$dir" "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONAREL_SHARED_LIBS=ON \
        >/dev/null
    if [ "$kind" = programs ]; then
        targets=(--target programs)
    fi
    ;;
release)
    dir=build-release
    cmake -S . -B "$dir" "${common[@]}" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DSONAREL_TESTS=OFF -DSONAREL_BENCH=OFF >/dev/null
    ;;
sanitize)
    dir=build-sanitize
    cmake -S . -B "$dir" "${common[@]}" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DSONAREL_SANITIZE=ON -DSONAREL_FUZZ=ON -DSONAREL_BENCH=OFF >/dev/null
    ;;
tsan)
    dir=build-tsan
    cmake -S . -B "$dir" "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONAREL_SHARED_LIBS=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DSONAREL_TSAN=ON -DSONAREL_BENCH=OFF >/dev/null
    ;;
*)
    echo "unknown build kind: $kind" >&2
    exit 2
    ;;
esac
if ! cmake --build "$dir" -j "$jobs" "${targets[@]}"; then
    # A compiler that crashed (out of memory, say) under a full machine builds its file at a
    # second try with fewer jobs beside it; a fault of the code fails again, and the build with it.
    echo "build in $dir failed: once more with two jobs" >&2
    cmake --build "$dir" -j 2 "${targets[@]}"
fi
