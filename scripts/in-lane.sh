#!/usr/bin/env bash
# Runs a test's command on the lane of test services that ctest gave it (its display, its sound
# server and their folders; see services.sh), when ctest was given the lanes:
#   in-lane.sh COMMAND [ARG...]
# A run of ctest without the lanes gives none: the command then waits until it has lane 0, the
# one the calling shell is on, to itself, as tests that share one set of services take turns.
# Outside services.sh, or to list a test program's cases, the command runs as it is.
set -euo pipefail

if [ -n "${SONAREL_SERVICES_ROOT:-}" ]; then
    if [ -n "${CTEST_RESOURCE_GROUP_0_LANE:-}" ]; then
        # "id:3,slots:1"
        lane=${CTEST_RESOURCE_GROUP_0_LANE#id:}
        lane=${lane%%,*}
        env="$SONAREL_SERVICES_ROOT/lane-$lane/env"
        [ -f "$env" ] || { echo "in-lane.sh: no services lane $lane in $SONAREL_SERVICES_ROOT" >&2; exit 1; }
        # shellcheck source=/dev/null
        source "$env"
    elif [[ " $* " != *" --gtest_list_tests "* ]]; then
        # The lock is held by flock itself, not by the command and what it leaves running.
        exec flock --close "$SONAREL_SERVICES_ROOT/lane-0" "$@"
    fi
fi
exec "$@"
