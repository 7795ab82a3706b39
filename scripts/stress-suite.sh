#!/usr/bin/env bash
# Runs the normal suite (as the test command runs it, without the long soaks) RUNS times in a
# row while stress-ng keeps every processor but two busy, each time on services started anew;
# stops at the first run that fails and prints which tests failed, with their last lines.
#   scripts/stress-suite.sh [RUNS]      (20 by default)
# Each run's output is kept in build/stress/run-N.log.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-20}
scripts/install-deps.sh
scripts/build.sh normal

# shellcheck source=suite.sh
source scripts/suite.sh
busy=$(($(nproc) - 2))
[ "$busy" -ge 1 ] || busy=1
stress-ng --cpu "$busy" --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null || true; services_stop' EXIT

mkdir -p build/stress
for ((run = 1; run <= runs; run++)); do
    log=build/stress/run-$run.log
    start=$(date +%s)
    suite_services
    if suite_ctest build -LE soak >"$log" 2>&1; then
        services_stop
        echo "run $run of $runs passed in $(($(date +%s) - start)) s (load: $(cut -d' ' -f1-3 /proc/loadavg))"
        continue
    fi
    services_stop
    echo "run $run of $runs FAILED after $(($(date +%s) - start)) s; see $log. Failed:" >&2
    suite_failures build >&2
    exit 1
done
echo "all $runs runs passed under stress-ng --cpu $busy"
