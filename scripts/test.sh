#!/usr/bin/env bash
# Installs what is missing, builds, starts the services the tests need, and runs every test:
# the whole suite in the normal build, the installed release build, the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the unit and integration tests (the capture's
# among them) under ThreadSanitizer, and each fuzz target for a few seconds.
# The release and sanitizer builds are made while the normal suite runs, at a lower priority.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh normal

# In a process group of their own, so that a stop ends them with all their compilers.
# Their outcome goes to a file: the shell forgets a finished child's status when a later child
# happens to get the same process number, and then wait would answer 127 for builds that passed.
others_log=build-others.log
others_status=build-others.status
rm -f "$others_status"
setsid nice -n 10 bash -c 'scripts/build.sh release && scripts/build.sh sanitize && scripts/build.sh tsan; echo $? >"$1"' \
    others "$others_status" >"$others_log" 2>&1 </dev/null &
others=$!

# shellcheck source=suite.sh
source scripts/suite.sh
trap 'kill -- "-$others" 2>/dev/null || true; services_stop' EXIT
suite_services

# What failed, named with its last lines, is printed again at the very end: a long run's reader
# may get to see only its last lines.
failures=build-failures.log
: >"$failures"
# step_ctest BUILD_DIR CTEST_ARG...: suite_ctest, keeping what failed for the summary.
step_ctest() {
    suite_ctest "$@" && return 0
    suite_failures "$1" >>"$failures"
    return 1
}

status=0
step_ctest build -LE soak || status=1
# The long soaks, in a step of their own.
step_ctest build -L soak || status=1

wait "$others" 2>/dev/null || true
if [ "$(cat "$others_status" 2>/dev/null)" != 0 ]; then
    cat "$others_log" >&2
    echo "the release or the sanitizer build failed" >&2
    exit 1
fi

# The tests of recording what the computer plays, again on PipeWire (as most desktops run it),
# once the builds beside the suite have ended: while compilers crowd the machine, PipeWire's
# null output makes fewer frames than the time that passes, and a five-second
# recording holds every frame the server delivered and still comes out short. The loaded rows
# keep their own load. Then PulseAudio again for what follows.
services_sound_switch pipewire
step_ctest build -R '^e2e_(record_system_audio_|record_action_|faults_unload_output$)' || status=1
services_sound_switch pulseaudio

# The release build as a packager makes it, installed into a temporary prefix and run from there.
bash tests/e2e/installed_program.sh build-release ||
    { echo "FAILED the installed release build (above)" >>"$failures"; status=1; }

# The threads of a recording share state through atomics and rings: ThreadSanitizer, not a
# reviewer, says whether each hand-off is right. Every report fails its test. The system's
# libraries are not built for it: what they copy inside themselves is not checked, while the
# locks they take still count; the suppressions name third-party code only.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1"
TSAN_OPTIONS+=" suppressions=$PWD/scripts/tsan.supp"
TSAN_OPTIONS=$TSAN_OPTIONS step_ctest build-tsan -L '^(unit|integration)$' || status=1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
step_ctest build-sanitize -L unit || status=1

# fuzz_target TARGET: runs the fuzz target for its few seconds from its seed corpus; its output
# goes to its log, and what it found to the error output.
fuzz_target() {
    local target=$1 name corpus seeds=()
    name=$(basename "$target")
    corpus=$(mktemp -d)
    [ -d "tests/corpus/$name" ] && seeds=("tests/corpus/$name")
    if "$target" -max_total_time="${SONAREL_FUZZ_SECONDS:-5}" -timeout=10 -rss_limit_mb=2048 \
        "$corpus" "${seeds[@]}" >"build-sanitize/fuzz-$name.log" 2>&1; then
        rm -rf "$corpus"
        return 0
    fi
    echo "fuzz target $name failed:" >&2
    echo "FAILED fuzz target $name (above)" >>"$failures"
    tail -n 40 "build-sanitize/fuzz-$name.log" >&2
    rm -rf "$corpus"
    return 1
}

# The fuzz targets, half as many at once as there are processors.
fuzz_failed=0
fuzz_ran=0
fuzz_running=0
if [ -d build-sanitize/fuzz ]; then
    for target in build-sanitize/fuzz/*; do
        [ -x "$target" ] || continue
        if [ "$fuzz_running" -ge $(($(nproc) / 2 + 1)) ]; then
            if wait -n; then fuzz_ran=$((fuzz_ran + 1)); else fuzz_failed=$((fuzz_failed + 1)); fi
            fuzz_running=$((fuzz_running - 1))
        fi
        fuzz_target "$target" &
        fuzz_running=$((fuzz_running + 1))
    done
    for ((; fuzz_running > 0; fuzz_running--)); do
        if wait -n; then fuzz_ran=$((fuzz_ran + 1)); else fuzz_failed=$((fuzz_failed + 1)); fi
    done
fi
echo "fuzz: $fuzz_ran passed, $fuzz_failed failed"
[ "$fuzz_failed" -eq 0 ] || status=1
if [ -s "$failures" ]; then
    echo "what failed, step by step:"
    cat "$failures"
fi
exit $status
