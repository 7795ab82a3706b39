#!/usr/bin/env bash
# How the test command and the runs under load run a suite with ctest:
#   source scripts/suite.sh; suite_services; suite_ctest build -LE soak; ...; services_stop
# Tests on the test services run at once, each on a lane of its own (see services.sh): one lane
# for every two processors (SONAREL_TEST_LANES sets another count), up to eight.

# shellcheck source=services.sh
source "$(dirname "${BASH_SOURCE[0]}")/services.sh"

# suite_services: the test services, one set per lane, and what every test run needs besides.
suite_services() {
    local lanes=${SONAREL_TEST_LANES:-$(($(nproc) / 2))}
    [ "$lanes" -ge 1 ] || lanes=1
    [ "$lanes" -le 8 ] || lanes=8
    services_start "$lanes"
    export SONAREL_SOURCE_DIR
    SONAREL_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    # Scripts sent by tests to an application that is not running must not start the real
    # program; a test that wants that names the program itself.
    export SONAREL_APP=/nonexistent
}

# suite_ctest BUILD_DIR CTEST_ARG...: ctest in the build folder on the lanes of suite_services,
# as many tests at once as there are processors.
suite_ctest() {
    local dir=$1
    shift
    (cd "$dir" && ctest --output-on-failure -j "$(nproc)" --timeout 300 \
        --resource-spec-file "$SONAREL_LANES" "$@")
}

# suite_failures BUILD_DIR [LINES]: each test that failed in the last suite_ctest of the build
# folder, named, with the last lines it printed (8 unless told), from ctest's own log; for a
# summary at the end of a long run, whose last lines are all that a reader may get to see.
suite_failures() {
    local log=$1/Testing/Temporary/LastTest.log
    [ -f "$log" ] || return 0
    # A test's own output is read first: whatever it printed is never taken for ctest's lines.
    awk -v keep="${2:-8}" '
        /^<end of output>$/ { out = 0; next }
        out { lines[n++ % keep] = $0; next }
        /^Output:$/ { out = 1; getline; next }
        /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[^ ]+ Testing: /, "", name); n = 0; next }
        /^Test (Failed|Not Run)/ {
            print "FAILED " name " (" $0 "):"
            for (i = (n > keep ? n - keep : 0); i < n; i++) print "    " lines[i % keep]
        }' "$log"
}
