#!/usr/bin/env bash
# Live MP3 capture through the real sound server, side by side: the application records the
# default input (MP3, 128 kbit/s, started and stopped by scripts) while `ffmpeg -f pulse` encodes
# the same input with libmp3lame at the same bit rate and quality, in the same run: at the rate
# the server gives it (48 kHz) once in LAME's joint stereo (ffmpeg's default) and once in plain
# stereo, the mode the application's stereo sessions give LAME, and in plain stereo at the
# application's 44.1 kHz (LAME's work per second depends on the rate). For each it prints the
# CPU time per second of audio (user + system, from /proc/PID/stat, and beside it the scheduler's
# nanosecond count summed over the threads) and the context switches per second (voluntary +
# non-voluntary, summed over the threads in /proc/PID/task/*/status), measured over the same
# window while all record; under the application's row, the same for each of its threads.
#   bench/live_capture.sh [BUILD_DIR] [SECONDS]
# BUILD_DIR defaults to build, SECONDS (the measured window) to 30. Without PULSE_SERVER set it
# starts the private services of scripts/services.sh (SONAREL_SOUND_SERVER=pipewire chooses
# PipeWire) and stops them at the end.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$source_dir/build}")
seconds=${2:-30}
[ -x "$build/bin/sonarel-pro" ] || { echo "build the programs first ($build/bin)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is needed" >&2; exit 1; }

started_services=
if [ -z "${PULSE_SERVER:-}" ]; then
    # shellcheck source=/dev/null
    source "$source_dir/scripts/services.sh"
    services_start
    started_services=1
fi
# shellcheck source=/dev/null
source "$source_dir/tests/e2e/lib.sh"
e2e_home "$build/bin/sonarel-pro" "$build/bin/sonarel-osascript"
bench_cleanup() {
    e2e_cleanup
    [ -n "$started_services" ] && services_stop
    return 0
}
trap bench_cleanup EXIT
export SONAREL_APP=/nonexistent QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
input=$(pactl get-default-source)
results=$E2E_HOME/results

# cpu_ticks PID: user + system clock ticks of the whole process (fields 14 and 15 of stat,
# counted after the parenthesised name, which may hold spaces).
cpu_ticks() {
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
# switches PID: voluntary + non-voluntary context switches of all its threads.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null | count_switches
}
count_switches() {
    awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}
# sample NAME PID: one line of the figures of a process now.
sample() {
    echo "$1 $(date +%s.%N) $(cpu_ticks "$2") $(switches "$2")"
}
# thread_sample PID: one line per thread now: its id, name (spaces as _), switches and the
# nanoseconds the scheduler counts it ran (not its ticks: they are 10 ms apart, and over a 30 s
# window one tick is a third of a millisecond per second, too coarse for one thread).
thread_sample() {
    local task
    for task in /proc/"$1"/task/*; do
        echo "${task##*/} $(tr ' ' _ <"$task/comm") $(count_switches <"$task/status")" \
            "$(cut -d' ' -f1 "$task/schedstat")"
    done 2>/dev/null | sort
}
# thread_ns BEFORE AFTER: nanoseconds run between two thread listings of one process, by the
# threads of both and those started between (a thread that ended between is not counted).
thread_ns() {
    join -a 2 "$1" "$2" | awk '{ n += (NF == 4) ? $4 : $7 - $4 } END { printf "%.0f", n }'
}

# The ffmpeg runs beside the application, each as KEY:NAME:INPUT-OPTIONS:JOINT. The server gives
# ffmpeg 48 kHz unless asked, and LAME's work per second differs with the rate, so the last run
# asks for the application's own rate and channels: the same encoding of the same input.
ffmpeg_runs=("ffmpeg1:ffmpeg joint::1" "ffmpeg0:ffmpeg stereo::0"
             "ffmpeg2:ffmpeg stereo 44.1k:-sample_rate 44100 -channels 2:0")

# While the application records: ffmpeg records too, both settle, then the window is measured.
measure() {
    local run key options joint pids=()
    for run in "${ffmpeg_runs[@]}"; do
        IFS=: read -r key _ options joint <<<"$run"
        # shellcheck disable=SC2086 # the options are words
        ffmpeg -nostdin -hide_banner -loglevel error -f pulse $options -i "$input" \
            -c:a libmp3lame -b:a 128k -compression_level 5 -joint_stereo "$joint" \
            "$E2E_HOME/$key.mp3" 2>"$E2E_HOME/$key.log" &
        pids+=("$key:$!")
    done
    sleep 2 # start-up costs stay out of the window
    # snapshot PHASE: the figures of every process now, and their threads'.
    snapshot() {
        local entry
        for entry in "app:$E2E_APP_PID" "${pids[@]}"; do
            sample "${entry%%:*}" "${entry#*:}"
            thread_sample "${entry#*:}" >"$results.${entry%%:*}.$1"
        done
    }
    snapshot 0 >"$results"
    sleep "$seconds" # the measured window
    snapshot 1 >>"$results"
    local entry
    for entry in "${pids[@]}"; do kill -INT "${entry#*:}"; done
    for entry in "${pids[@]}"; do wait "${entry#*:}" || true; done
}

e2e_start_app
saved=$(e2e_scripted_recording input MP3 $((seconds + 4)) measure)
[ "$(wc -l <"$results")" = $((2 * (1 + ${#ffmpeg_runs[@]}))) ] || e2e_fail "the window was not measured"

# One line per row for the table: KEY NAME-WITH-UNDERSCORES FILE-SECONDS FILE-RATE.
describe() {
    local file=$E2E_HOME/$1.mp3
    [ "$1" = app ] && file=$saved
    echo "$1 ${2// /_} $(ffprobe -v error -show_entries format=duration -of csv=p=0 "$file")" \
        "$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of csv=p=0 "$file")"
}
rows=$(describe app sonarel-pro
       for run in "${ffmpeg_runs[@]}"; do IFS=: read -r key name _ <<<"$run"; describe "$key" "$name"; done)
# Each process's nanoseconds in the window, as KEY=NS.
ns=$(for key in app $(printf '%s\n' "${ffmpeg_runs[@]}" | cut -d: -f1); do
         echo "$key=$(thread_ns "$results.$key.0" "$results.$key.1")"
     done)
echo "live MP3 128 kbit/s from '$input', server ${SONAREL_SOUND_SERVER:-as running}:"
echo "(CPU ms per audio second from the kernel's 10 ms ticks, and in brackets from the scheduler's"
echo " nanosecond count of the threads)"
awk -v hz="$(getconf CLK_TCK)" -v rows="$rows" -v ns="$ns" '
    { if ($1 in t0) { t1[$1] = $2; c1[$1] = $3; s1[$1] = $4 } else { t0[$1] = $2; c0[$1] = $3; s0[$1] = $4 } }
    END {
        m = split(ns, pair, "\n")
        for (i = 1; i <= m; i++) { split(pair[i], kv, "="); run[kv[1]] = kv[2] }
        n = split(rows, line, "\n")
        for (i = 1; i <= n; i++) {
            split(line[i], f, " ")
            p = f[1]; order[i] = p; name[p] = f[2]; gsub(/_/, " ", name[p])
            w = t1[p] - t0[p]
            cpu[p] = (c1[p] - c0[p]) * 1000 / hz / w
            fine[p] = run[p] / 1e6 / w
            printf "%-20s %7.2f ms CPU per audio second (%5.2f) %7.1f context switches/s  (%.1f s window, file %.1f s at %s Hz)\n",
                name[p], cpu[p], fine[p], (s1[p] - s0[p]) / w, w, f[3], f[4]
        }
        for (i = 2; i <= n; i++)
            if (cpu[order[i]] > 0 && fine[order[i]] > 0)
                printf "CPU ratio sonarel-pro / %s: %.2f (%.2f)\n", name[order[i]],
                    cpu["app"] / cpu[order[i]], fine["app"] / fine[order[i]]
    }' "$results"
# Under the application's row, every thread that used CPU or woke in the window, from the
# scheduler's count.
window=$(awk '$1 == "app" { t[++n] = $2 } END { print t[2] - t[1] }' "$results")
join "$results.app.0" "$results.app.1" |
    awk -v w="$window" '
        $2 == $5 { ms = ($7 - $4) / 1e6 / w; cs = ($6 - $3) / w
                   if (ms > 0.05 || cs > 0.5) printf "  thread %-14s %7.2f ms/s %7.1f switches/s\n", $2, ms, cs }'
