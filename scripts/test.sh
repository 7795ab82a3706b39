#!/usr/bin/env bash
# Installs what is missing, builds, starts the services the tests need, and runs every test:
# the whole suite in the normal build, the installed release build, the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh
scripts/build.sh normal

# shellcheck source=services.sh
source scripts/services.sh
trap services_stop EXIT
services_start

jobs=$(nproc)
export SONAREL_SOURCE_DIR="$root"
# Scripts sent by tests to an application that is not running must not start the real program;
# a test that wants that names the program itself.
export SONAREL_APP=/nonexistent
status=0
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300 -LE soak) || status=1
# The long soaks, in a step of their own.
(cd build && ctest --output-on-failure --timeout 300 -L soak) || status=1

# The tests of recording what the computer plays, again on PipeWire (as most desktops run it);
# then PulseAudio again for what follows.
services_sound_stop
SONAREL_SOUND_SERVER=pipewire services_sound_start
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300 \
    -R '^e2e_(record_system_audio_|record_action_|faults_unload_output$)') || status=1
services_sound_stop
services_sound_start

# The release build as a packager makes it, installed into a temporary prefix and run from there.
scripts/build.sh release
bash tests/e2e/installed_program.sh build-release || status=1

scripts/build.sh sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure -j "$jobs" -L unit --timeout 300) || status=1

fuzz_seconds=${SONAREL_FUZZ_SECONDS:-5}
fuzz_failed=0
fuzz_ran=0
if [ -d build-sanitize/fuzz ]; then
    for target in build-sanitize/fuzz/*; do
        [ -x "$target" ] || continue
        name=$(basename "$target")
        corpus=$(mktemp -d)
        seeds=()
        [ -d "tests/corpus/$name" ] && seeds=("tests/corpus/$name")
        if "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
            "$corpus" "${seeds[@]}" >"build-sanitize/fuzz-$name.log" 2>&1; then
            fuzz_ran=$((fuzz_ran + 1))
        else
            echo "fuzz target $name failed:" >&2
            tail -n 40 "build-sanitize/fuzz-$name.log" >&2
            fuzz_failed=$((fuzz_failed + 1))
        fi
        rm -rf "$corpus"
    done
fi
echo "fuzz: $fuzz_ran passed, $fuzz_failed failed"
[ "$fuzz_failed" -eq 0 ] || status=1
exit $status
