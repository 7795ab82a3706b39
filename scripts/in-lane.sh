#!/usr/bin/env bash
# Runs a test's command on the lane of test services that ctest gave it (its display, its sound
# server and their folders; see services.sh), when ctest was given the lanes:
#   in-lane.sh COMMAND [ARG...]
# A run of ctest without the lanes gives none: the command then waits until it has lane 0, the
# one the calling shell is on, to itself, as tests that share one set of services take turns.
# Outside services.sh, or to list a test program's cases, the command runs as it is.
#
# While the command runs, a client stays connected to the display, as a desktop session keeps
# its display busy: the display resets when its last client leaves, and a program of the test
# that connected while it reset (after the test before, or between two programs of the test)
# would be turned away.
set -euo pipefail

holder=
hold_display() {
    [ -n "${DISPLAY:-}" ] && command -v xprop >/dev/null 2>&1 || return 0
    local seen _
    seen=$(mktemp)
    for _ in $(seq 1 20); do
        # It prints the root window's properties once it is connected, then follows them.
        xprop -root -spy >"$seen" 2>/dev/null &
        holder=$!
        for _ in $(seq 1 100); do
            [ -s "$seen" ] && kill -0 "$holder" 2>/dev/null && { rm -f "$seen"; return 0; }
            kill -0 "$holder" 2>/dev/null || break
            sleep 0.05
        done
        # Turned away by a reset under way: once more.
        kill "$holder" 2>/dev/null || true
        wait "$holder" 2>/dev/null || true
        holder=
    done
    rm -f "$seen"
    echo "in-lane.sh: could not connect to the display $DISPLAY" >&2
}

if [[ " $* " == *" --gtest_list_tests "* ]]; then
    exec "$@"
fi
if [ -n "${SONAREL_SERVICES_ROOT:-}" ]; then
    if [ -n "${CTEST_RESOURCE_GROUP_0_LANE:-}" ]; then
        # "id:3,slots:1"
        lane=${CTEST_RESOURCE_GROUP_0_LANE#id:}
        lane=${lane%%,*}
        env="$SONAREL_SERVICES_ROOT/lane-$lane/env"
        [ -f "$env" ] || { echo "in-lane.sh: no services lane $lane in $SONAREL_SERVICES_ROOT" >&2; exit 1; }
        # shellcheck source=/dev/null
        source "$env"
    elif [ -z "${SONAREL_IN_LANE_HELD:-}" ]; then
        # The lock is held by flock itself, not by the command and what it leaves running.
        SONAREL_IN_LANE_HELD=1 exec flock --close "$SONAREL_SERVICES_ROOT/lane-0" bash "$0" "$@"
    fi
fi
unset SONAREL_IN_LANE_HELD
hold_display
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null || true' EXIT
status=0
"$@" || status=$?
exit "$status"
