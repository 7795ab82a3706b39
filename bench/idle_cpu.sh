#!/usr/bin/env bash
# What the idle application costs at rest: the real application started in a temporary home on
# the test display (or the caller's), with its own sound server, left alone for SECONDS after it
# settled; the share of one core it used (user and system time over the wall time, counted by
# the kernel in 10 ms ticks; and the same from the scheduler's nanosecond count of its threads),
# its wake-ups (context switches) per second, and the CPU time each wake-up costs, which tells
# whether a figure moved with the work of a wake-up or with how often the program wakes. Two
# rows: the first run (the status display animates, as on a fresh installation) and a later run
# (the user default AnimateStatus absent: still).
# Under each row, every thread that ran meanwhile: its share of a core (from the scheduler's
# nanosecond count) and its wake-ups per second, which tells what woke the program.
# The floor the figures are read against, measured the same way: beside the later run, in the
# same seconds (the machine's load and caches then weigh on both alike), a bare Qt window on the
# same display woken every 0.1 s by a timer that does nothing (the cadence of the library's idle
# timer); then, alone, the same window at rest and woken so, and what a wake-up every 0.1 s costs
# on this machine without Qt: a process that only waits for a timer descriptor.
#   bench/idle_cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail
source "$(dirname "$0")/app_bench_lib.sh"
BENCH_BUILD=${1:?usage: idle_cpu.sh BUILD_DIR [SECONDS]}
bench_services "$BENCH_BUILD"
SECONDS_IDLE=${2:-60}

# threads PID: one line per thread so far: its id, name, nanoseconds run and context switches.
threads() {
    local task
    for task in /proc/"$1"/task/*; do
        printf '%s %s %s %s\n' "${task##*/}" "$(tr ' ' '_' <"$task/comm")" \
            "$(cut -d' ' -f1 "$task/schedstat")" \
            "$(awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n }' \
                "$task/status")"
    done 2>/dev/null | sort
}

# per_thread BEFORE AFTER SECONDS: the threads that ran between the two listings.
per_thread() {
    join <(echo "$1") <(echo "$2") | awk -v t="$3" '
        { run = ($6 - $3) / 1e9; s = $7 - $4 }
        run > 0 || s > 0 { printf "  %-32s %10s %10.3f %12.1f %10.1f\n", $2, "", 100 * run / t, s / t, (s > 0 ? 1e6 * run / s : 0) }'
}

# measure TITLE PID [TITLE PID]...: the idle figures of the processes just started, each from
# the same seconds, so that a floor measured beside the application meets the same machine.
measure() {
    sleep 5 # launching settles: the first timers, the sound server's answers
    local titles=() pids=() cpu0=() threads0=() t0 t1 i
    while [ $# -ge 2 ]; do
        if [ -n "$2" ]; then
            titles+=("$1") pids+=("$2")
        fi
        shift 2
    done
    for i in "${!pids[@]}"; do
        cpu0+=("$(bench_cpu_seconds "${pids[$i]}")") threads0+=("$(threads "${pids[$i]}")")
    done
    t0=$(bench_now)
    sleep "$SECONDS_IDLE"
    t1=$(bench_now)
    for i in "${!pids[@]}"; do
        figures "${titles[$i]}" "${cpu0[$i]}" "$(bench_cpu_seconds "${pids[$i]}")" \
            "${threads0[$i]}" "$(threads "${pids[$i]}")" "$t0" "$t1"
    done
}

# figures TITLE CPU0 CPU1 THREADS0 THREADS1 T0 T1: one process's row and its threads' rows.
figures() {
    local ns s
    read -r ns s < <(join <(echo "$4") <(echo "$5") |
        awk '{ n += $6 - $3; s += $7 - $4 } END { print n + 0, s + 0 }')
    awk -v title="$1" -v c="$(awk -v a="$2" -v b="$3" 'BEGIN { print b - a }')" \
        -v s="$s" -v t0="$6" -v t1="$7" -v ns="$ns" \
        'BEGIN { printf "%-34s %10.3f %10.3f %12.1f %10.1f %10.0f\n", title, 100 * c / (t1 - t0), 100 * ns / 1e9 / (t1 - t0), s / (t1 - t0), (s > 0 ? ns / 1e3 / s : 0), t1 - t0 }'
    per_thread "$4" "$5" "$(awk -v a="$6" -v b="$7" 'BEGIN { print b - a }')"
}

# start_floor [ARG...]: the bare Qt window (or, with --bare, no window) in the background;
# sets FLOOR_PID, empty when the build has no benchmarks (its rows are left out).
start_floor() {
    local program=$BENCH_BUILD/bench/bench_idle_floor
    FLOOR_PID=
    [ -x "$program" ] || { echo "no $program: no floor rows" >&2; return 0; }
    "$program" "$@" >/dev/null 2>&1 &
    FLOOR_PID=$!
    E2E_PIDS+=("$FLOOR_PID")
}

stop_floor() {
    [ -n "$FLOOR_PID" ] || return 0
    kill -TERM "$FLOOR_PID" 2>/dev/null || true
    wait "$FLOOR_PID" 2>/dev/null || true
}

# floor TITLE [ARG...]: the idle figures of the floor program alone.
floor() {
    local title=$1
    shift
    start_floor "$@"
    [ -n "$FLOOR_PID" ] || return 0
    measure "$title" "$FLOOR_PID"
    stop_floor
}

printf '%-34s %10s %10s %12s %10s %10s\n' "idle" "CPU %" "CPU % (ns)" "switches/s" "us/switch" "seconds"
(
    e2e_home "$BENCH_APP" "$BENCH_OSA"
    bench_launch
    measure "first run (status animates)" "$E2E_APP_PID"
    e2e_stop_app
    start_floor 100
    bench_launch
    measure "later run (status still)" "$E2E_APP_PID" "  beside it: Qt window, 0.1 s timer" "$FLOOR_PID"
    e2e_stop_app
    stop_floor
    floor "bare Qt window (floor)"
    floor "bare Qt window, 0.1 s timer (floor)" 100
    floor "no Qt, 0.1 s timer (machine floor)" --bare 100
)
