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
# Two more rows give the floor the figures are read against, measured the same way: a bare Qt
# window on the same display at rest, and the same window woken every 0.1 s by a timer that does
# nothing (the cadence of the library's idle timer). The last row is what a wake-up every 0.1 s
# costs on this machine without Qt: a process that only waits for a timer descriptor.
#   bench/idle_cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail
source "$(dirname "$0")/app_bench_lib.sh"
BENCH_BUILD=${1:?usage: idle_cpu.sh BUILD_DIR [SECONDS]}
bench_services "$BENCH_BUILD"
SECONDS_IDLE=${2:-60}

# switches PID: the context switches of every thread of the process so far.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n }'
}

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

# measure TITLE: the idle figures of the application just started.
measure() {
    sleep 5 # launching settles: the first timers, the sound server's answers
    local cpu0 sw0 t0 cpu1 sw1 t1 threads0 threads1
    cpu0=$(bench_cpu_seconds "$E2E_APP_PID")
    sw0=$(switches "$E2E_APP_PID")
    threads0=$(threads "$E2E_APP_PID")
    t0=$(bench_now)
    sleep "$SECONDS_IDLE"
    cpu1=$(bench_cpu_seconds "$E2E_APP_PID")
    sw1=$(switches "$E2E_APP_PID")
    threads1=$(threads "$E2E_APP_PID")
    t1=$(bench_now)
    local ns
    ns=$(join <(echo "$threads0") <(echo "$threads1") | awk '{ n += $6 - $3 } END { print n + 0 }')
    awk -v title="$1" -v c="$(awk -v a="$cpu0" -v b="$cpu1" 'BEGIN { print b - a }')" \
        -v s=$((sw1 - sw0)) -v t0="$t0" -v t1="$t1" -v ns="$ns" \
        'BEGIN { printf "%-34s %10.3f %10.3f %12.1f %10.1f %10.0f\n", title, 100 * c / (t1 - t0), 100 * ns / 1e9 / (t1 - t0), s / (t1 - t0), (s > 0 ? ns / 1e3 / s : 0), t1 - t0 }'
    per_thread "$threads0" "$threads1" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')"
}

# floor TITLE [ARG...]: the idle figures of the bare Qt window (or, with --bare, of no window).
floor() {
    local program=$BENCH_BUILD/bench/bench_idle_floor title=$1
    shift
    [ -x "$program" ] || { echo "$title: no $program" >&2; return 0; }
    "$program" "$@" >/dev/null 2>&1 &
    E2E_APP_PID=$!
    E2E_PIDS+=("$E2E_APP_PID")
    measure "$title"
    kill -TERM "$E2E_APP_PID" 2>/dev/null || true
    wait "$E2E_APP_PID" 2>/dev/null || true
}

printf '%-34s %10s %10s %12s %10s %10s\n' "idle" "CPU %" "CPU % (ns)" "switches/s" "us/switch" "seconds"
(
    e2e_home "$BENCH_APP" "$BENCH_OSA"
    bench_launch
    measure "first run (status animates)"
    e2e_stop_app
    bench_launch
    measure "later run (status still)"
    e2e_stop_app
    floor "bare Qt window (floor)"
    floor "bare Qt window, 0.1 s timer (floor)" 100
    floor "no Qt, 0.1 s timer (machine floor)" --bare 100
)
