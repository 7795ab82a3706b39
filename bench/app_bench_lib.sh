# Shared steps of the benchmarks that run the real application: its own sound server and test
# display (unless the caller has a display), a temporary home per run (the whole-program tests'
# steps), when the application answers its first script, and what the process has used.
#   source bench/app_bench_lib.sh; bench_services BUILD_DIR; ...
BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$BENCH_ROOT/tests/e2e/lib.sh"

# bench_services BUILD_DIR: the programs of the build; a private sound server and, without a
# DISPLAY, a test display. Everything started here ends with the script.
bench_services() {
    BENCH_APP=$1/bin/sonarel-pro
    BENCH_OSA=$1/bin/sonarel-osascript
    [ -x "$BENCH_APP" ] && [ -x "$BENCH_OSA" ] || { echo "no programs in $1/bin" >&2; exit 1; }
    source "$BENCH_ROOT/scripts/services.sh"
    local display=${DISPLAY:-}
    services_start >/dev/null
    trap 'services_stop' EXIT
    [ -n "$display" ] && export DISPLAY=$display
    export QT_QPA_PLATFORM=xcb SONAREL_APP=/nonexistent
    unset SONAREL_AUDIO_BACKEND
}

bench_now() { date +%s.%N; }

# bench_launch [ARG...]: starts the application in the current home and waits, trying every
# 10 ms, until it answers a script: the launch has finished by then (the sessions and the
# history are read before the first script is served). Sets E2E_APP_PID and BENCH_LAUNCH
# (seconds from the start to the first answer).
bench_launch() {
    local start
    start=$(bench_now)
    "$E2E_APP" "$@" >>"$E2E_HOME/app.log" 2>&1 &
    E2E_APP_PID=$!
    E2E_PIDS+=("$E2E_APP_PID")
    local _
    for _ in $(seq 1 12000); do
        if "$E2E_OSA" -e 'tell application "Sonarel Pro" to get state' >/dev/null 2>&1; then
            BENCH_LAUNCH=$(awk -v a="$start" -v b="$(bench_now)" 'BEGIN { printf "%.3f", b - a }')
            return 0
        fi
        kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "the application ended at start-up"
        sleep 0.01
    done
    e2e_fail "the application did not answer scripts within 120 s"
}

# bench_rss_mib PID [FIELD]: the process's resident memory now (VmRSS) or at its peak (VmHWM).
bench_rss_mib() {
    awk -v f="${2:-VmRSS}:" '$1 == f { printf "%.1f", $2 / 1024 }' "/proc/$1/status"
}

# bench_cpu_seconds PID: user and system time the process has used.
bench_cpu_seconds() {
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%.3f", ($12 + $13) / hz }' \
        "/proc/$1/stat"
}

# bench_median VALUE...: the median of the values.
bench_median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_threads PID: every thread of the process now, into BENCH_THREADS, one line each:
# "ID NAME NANOSECONDS SWITCHES" (the name with spaces as _, the time the scheduler counts the
# thread ran, its voluntary and non-voluntary context switches); BENCH_AT is when it was read,
# in seconds. The shell reads /proc itself and starts no program, so that on a loaded machine a
# listing takes milliseconds, not a fork per thread. A thread that ends while it is read is
# left out.
bench_threads() {
    local task ns comm key value switches lines=()
    BENCH_AT=$EPOCHREALTIME
    for task in /proc/"$1"/task/*; do
        { read -r ns _ <"$task/schedstat" && read -r comm <"$task/comm"; } 2>/dev/null || continue
        switches=0
        while read -r key value; do
            case $key in
            voluntary_ctxt_switches: | nonvoluntary_ctxt_switches:) switches=$((switches + value)) ;;
            esac
        done 2>/dev/null <"$task/status" || continue
        lines+=("${task##*/} ${comm// /_} $ns $switches")
    done
    printf -v BENCH_THREADS '%s\n' "${lines[@]}"
}

# bench_thread_use BEFORE AFTER: what each thread of two listings of bench_threads used between
# them, one "NAME NANOSECONDS SWITCHES" line per thread that ran or woke (a thread started
# between counts from nothing; one that ended between is not counted), then "total NS SWITCHES"
# for the whole process.
bench_thread_use() {
    awk 'FILENAME == ARGV[1] { ns[$1 " " $2] = $3; sw[$1 " " $2] = $4; next }
         { k = $1 " " $2; n = $3 - ns[k]; s = $4 - sw[k]; total += n; switches += s
           if (n > 0 || s > 0) print $2, n, s }
         END { print "total", total + 0, switches + 0 }' <(printf '%s' "$1") <(printf '%s' "$2")
}
