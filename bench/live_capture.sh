#!/usr/bin/env bash
# Live MP3 capture through the real sound server, side by side: the application records the
# default input (MP3, 128 kbit/s, started and stopped by scripts) while `ffmpeg -f pulse` encodes
# the same input with libmp3lame at the same rate and quality, in the same run. For each it prints
# the CPU time per second of audio (user + system, from /proc/PID/stat) and the context switches
# per second (voluntary + non-voluntary, summed over the threads in /proc/PID/task/*/status),
# measured over the same window while both record.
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
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}
# sample NAME PID: one line of the figures of a process now.
sample() {
    echo "$1 $(date +%s.%N) $(cpu_ticks "$2") $(switches "$2")"
}

# While the application records: ffmpeg records too, both settle, then the window is measured.
measure() {
    ffmpeg -nostdin -hide_banner -loglevel error -f pulse -i "$input" -c:a libmp3lame -b:a 128k \
        -compression_level 5 "$E2E_HOME/ffmpeg.mp3" 2>"$E2E_HOME/ffmpeg.log" &
    local ffmpeg_pid=$!
    sleep 2 # start-up costs stay out of the window
    { sample app "$E2E_APP_PID"; sample ffmpeg "$ffmpeg_pid"; } >"$results"
    sleep "$seconds" # the measured window
    { sample app "$E2E_APP_PID"; sample ffmpeg "$ffmpeg_pid"; } >>"$results"
    kill -INT "$ffmpeg_pid"
    wait "$ffmpeg_pid" || true
}

e2e_start_app
saved=$(e2e_scripted_recording input MP3 $((seconds + 4)) measure)
[ "$(wc -l <"$results")" = 4 ] || e2e_fail "the window was not measured"

duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"; }
echo "live MP3 128 kbit/s from '$input', server ${SONAREL_SOUND_SERVER:-as running}:"
awk -v hz="$(getconf CLK_TCK)" -v appfile="$(duration "$saved")" \
    -v fffile="$(duration "$E2E_HOME/ffmpeg.mp3")" '
    { if ($1 in t0) { t1[$1] = $2; c1[$1] = $3; s1[$1] = $4 } else { t0[$1] = $2; c0[$1] = $3; s0[$1] = $4 } }
    END {
        file["app"] = appfile; file["ffmpeg"] = fffile
        name["app"] = "sonarel-pro"; name["ffmpeg"] = "ffmpeg"
        for (i = 1; i <= 2; i++) {
            p = i == 1 ? "app" : "ffmpeg"
            w = t1[p] - t0[p]
            cpu[p] = (c1[p] - c0[p]) * 1000 / hz / w
            printf "%-12s %7.2f ms CPU per audio second %7.1f context switches/s  (%.1f s window, file %.1f s)\n",
                name[p], cpu[p], (s1[p] - s0[p]) / w, w, file[p]
        }
        if (cpu["ffmpeg"] > 0)
            printf "CPU ratio sonarel-pro / ffmpeg: %.2f\n", cpu["app"] / cpu["ffmpeg"]
    }' "$results"
