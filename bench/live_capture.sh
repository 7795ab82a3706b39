#!/usr/bin/env bash
# What a live recording costs beside ffmpeg making the same file from the same input in the same
# seconds. The application records the sound server's default input in each format, chosen
# through its scripting socket as a user's script does, while `ffmpeg -f pulse` records the same
# input into the same kind of file the default session makes (44.1 kHz, plain stereo):
#   MP3   LAME at 128 kbit/s, quality 5, plain stereo
#   AIFF  AIFF-C with IMA 4:1
#   MOV   AAC at 128 kbit/s in a QuickTime movie
#   AAC   AAC at 128 kbit/s in an MPEG-4 audio file
# Both settle for 2 s, then both are measured over the same window: CPU milliseconds per second
# of audio (the scheduler's nanosecond count, summed over the threads) and context switches per
# second (voluntary and non-voluntary, summed over the threads), of the whole process. Every
# format is measured in every round, on a display (the test display with a window manager, the
# controller window shown) and offscreen; a round prints its figures, the machine's load, the
# application's threads and what both files hold (ffprobe), and the end prints per format the
# median of the rounds: the application / ffmpeg CPU ratio and each one's figures.
#   bench/live_capture.sh [OPTION]... [BUILD_DIR] [SECONDS]
#     --rounds N         rounds (default 3)
#     --server SERVER    pulseaudio (the default), pipewire, or both, one after the other
#     --formats "F..."   of MP3 AIFF MOV AAC (default all four)
#     --modes "M..."     of display offscreen (default both)
# BUILD_DIR defaults to build, SECONDS (the measured window) to 30. It starts its own private
# sound server (scripts/services.sh) and, without a DISPLAY, a test display, and ends them.
# The recording ends only after the window was read, so a loaded machine only makes it later.
set -euo pipefail
export LC_ALL=C
source "$(dirname "$0")/app_bench_lib.sh"

rounds=3 servers=${SONAREL_SOUND_SERVER:-pulseaudio} formats="MP3 AIFF MOV AAC"
modes="display offscreen"
usage() {
    sed -n 's/^#   \{0,1\}//p' "$0" | sed -n '/^bench\/live_capture.sh/,/^BUILD_DIR/p' >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case $1 in
    --rounds) rounds=${2:?} && shift ;;
    --server) servers=${2:?} && shift ;;
    --formats) formats=${2:?} && shift ;;
    --modes) modes=${2:?} && shift ;;
    --help | -h) usage ;;
    -*) echo "unknown option $1" >&2 && usage ;;
    *) break ;;
    esac
    shift
done
[ "$servers" = both ] && servers="pulseaudio pipewire"
build=$(realpath "${1:-$BENCH_ROOT/build}")
seconds=${2:-30}
for f in $formats; do
    case $f in MP3 | AIFF | MOV | AAC) ;; *) echo "unknown format $f" >&2 && usage ;; esac
done
for s in $servers; do
    case $s in pulseaudio | pipewire) ;; *) echo "unknown server $s" >&2 && usage ;; esac
done
for m in $modes; do
    case $m in display | offscreen) ;; *) echo "unknown mode $m" >&2 && usage ;; esac
done
[[ $rounds =~ ^[1-9][0-9]*$ && $seconds =~ ^[1-9][0-9]*$ ]] || usage
command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null || {
    echo "ffmpeg and ffprobe are needed" >&2
    exit 1
}

SONAREL_SOUND_SERVER=${servers%% *} bench_services "$build"
server=${servers%% *}
e2e_home "$BENCH_APP" "$BENCH_OSA"
trap 'e2e_cleanup; services_stop' EXIT
results=$E2E_HOME/results
: >"$results"

# same_file FORMAT: the file extension and ffmpeg's output options that make the file the
# default session makes in that format.
same_file() {
    local stereo="-ar 44100 -ac 2"
    case $1 in
    MP3) echo "mp3 $stereo -c:a libmp3lame -b:a 128k -compression_level 5 -joint_stereo 0" ;;
    AIFF) echo "aifc $stereo -c:a adpcm_ima_qt -f aiff" ;;
    MOV) echo "mov $stereo -c:a aac -b:a 128k" ;;
    AAC) echo "m4a $stereo -c:a aac -b:a 128k" ;;
    esac
}

# contents FILE: what the file holds, as ffprobe reads it from outside.
contents() {
    ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels,bit_rate \
        -show_entries format=duration -of default=nw=1 "$1" |
        awk -F= '{ v[$1] = $2 }
            END { printf "%s %s Hz %s ch", v["codec_name"], v["sample_rate"], v["channels"]
                  if (v["bit_rate"] ~ /^[0-9]+$/) printf " %d kbit/s", v["bit_rate"] / 1000
                  printf " %.1f s", v["duration"] }'
}

# start_app MODE: the application on the test display (with a window manager, once its
# controller window is up) or offscreen; it records from the server's default input.
start_app() {
    if [ "$1" = display ]; then
        export QT_QPA_PLATFORM=xcb
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || e2e_window_manager
        e2e_start_app
        e2e_window "^Sonarel Pro$" >/dev/null
    else
        export QT_QPA_PLATFORM=offscreen
        e2e_start_app
    fi
    e2e_choose_source "$(pactl get-default-source)" MP3
}

# recording_stream PID: succeeds once the process records from the sound server.
recording_stream() {
    pactl list source-outputs | grep -q "application.process.id = \"$1\""
}

# use LABEL BEFORE AFTER: the process's CPU ms per second and switches per second between two
# listings of bench_threads (their times in BENCH_T0 and BENCH_T1), as "LABEL MS SWITCHES".
use() {
    bench_thread_use "$2" "$3" | awk -v label="$1" -v w="$(window)" \
        '$1 == "total" { printf "%s %.3f %.2f\n", label, $2 / 1e6 / w, $3 / w }'
}
window() { awk -v a="$BENCH_T0" -v b="$BENCH_T1" 'BEGIN { print b - a }'; }

# measure ROUND FORMAT: one round of one format: the application and ffmpeg record side by side;
# their figures over the window go to the results, one line: SERVER MODE FORMAT ROUND APP-MS
# APP-SWITCHES FFMPEG-MS FFMPEG-SWITCHES LOAD.
measure() {
    local ext options out ffmpeg_pid load app0 app1 ff0 ff1 saved
    read -r ext options <<<"$(same_file "$2")"
    out=$E2E_HOME/ffmpeg.$ext
    rm -f "$out" "$E2E_HOME"/Recordings/*
    e2e_tell "set current format to $2" "start recording \"$E2E_HOME/Recordings\"" >/dev/null
    [ "$(e2e_tell "get state")" = recording ] || e2e_fail "the $2 recording did not start"
    # shellcheck disable=SC2086 # the options are words
    ffmpeg -nostdin -hide_banner -loglevel error -f pulse -sample_rate 44100 -channels 2 \
        -i "$(pactl get-default-source)" $options "$out" 2>>"$E2E_HOME/ffmpeg.log" &
    ffmpeg_pid=$!
    E2E_PIDS+=("$ffmpeg_pid")
    e2e_until 10 "ffmpeg did not start recording" recording_stream "$ffmpeg_pid"
    sleep 2 # start-up costs stay out of the window
    read -r load _ </proc/loadavg
    bench_threads "$E2E_APP_PID" && app0=$BENCH_THREADS BENCH_T0=$BENCH_AT
    bench_threads "$ffmpeg_pid" && ff0=$BENCH_THREADS
    sleep "$seconds" # the measured window
    bench_threads "$E2E_APP_PID" && app1=$BENCH_THREADS BENCH_T1=$BENCH_AT
    bench_threads "$ffmpeg_pid" && ff1=$BENCH_THREADS
    kill -0 "$ffmpeg_pid" 2>/dev/null || e2e_fail "ffmpeg ended while it recorded"
    [ "$(e2e_tell "get state")" = recording ] || e2e_fail "the $2 recording ended in the window"
    kill -INT "$ffmpeg_pid"
    wait "$ffmpeg_pid" || true # ffmpeg ends with status 255 when interrupted
    [ -s "$out" ] || e2e_fail "ffmpeg wrote no $ext file"
    saved=$(e2e_stop_saved)
    echo "$server $mode $2 $1 $(use app "$app0" "$app1" | cut -d' ' -f2-)" \
        "$(use ffmpeg "$ff0" "$ff1" | cut -d' ' -f2-) $load" >>"$results"
    tail -1 "$results" | awk -v n="$rounds" -v w="$(window)" '
        { printf "%s %s %s round %d/%d (load %s, %.1f s): sonarel-pro %.2f ms/s %.1f switches/s," \
                 " ffmpeg %.2f ms/s %.1f switches/s, ratio %.2f\n",
                 $1, $2, $3, $4, n, $9, w, $5, $6, $7, $8, ($7 > 0 ? $5 / $7 : 0) }'
    local ours theirs
    ours=$(contents "$saved") theirs=$(contents "$out")
    echo "    files: sonarel-pro $ours; ffmpeg $theirs"
    # The codec, rate and channels must agree, or the ratio compares different work.
    [ "$(cut -d' ' -f1-5 <<<"$ours")" = "$(cut -d' ' -f1-5 <<<"$theirs")" ] ||
        echo "    warning: the two files are not of the same kind"
    bench_thread_use "$app0" "$app1" | awk -v w="$(window)" '
        $1 != "total" { ns[$1] += $2; sw[$1] += $3 }
        END { for (t in ns) if (ns[t] / 1e6 / w > 0.05 || sw[t] / w > 0.5)
                  printf "    thread %-16s %7.2f ms/s %7.1f switches/s\n", t, ns[t] / 1e6 / w, sw[t] / w }' |
        sort -k3 -gr
}

# summary: per server, mode and format, the medians of the rounds.
summary() {
    echo
    echo "median of $rounds rounds of $seconds s ($(nproc) processors; load is the 1-minute average):"
    printf '%-11s %-10s %-6s %6s  %18s %12s  %18s %12s  %s\n' server mode format ratio \
        "sonarel-pro ms/s" switches/s "ffmpeg ms/s" switches/s "load"
    local server mode format
    while read -r server mode format; do
        # shellcheck disable=SC2046 # one value a word
        printf '%-11s %-10s %-6s %6.2f  %18.2f %12.1f  %18.2f %12.1f  %s\n' "$server" "$mode" \
            "$format" \
            "$(bench_median $(awk -v k="$server $mode $format" '$1 " " $2 " " $3 == k && $7 > 0 { print $5 / $7 }' "$results"))" \
            "$(column_median "$server $mode $format" 5)" "$(column_median "$server $mode $format" 6)" \
            "$(column_median "$server $mode $format" 7)" "$(column_median "$server $mode $format" 8)" \
            "$(awk -v k="$server $mode $format" '$1 " " $2 " " $3 == k { printf "%s%s", s, $9; s = " " }' "$results")"
    done < <(awk '!seen[$1 " " $2 " " $3]++ { print $1, $2, $3 }' "$results")
}
# column_median KEY COLUMN: the median of a column of the results of one server, mode and format.
column_median() {
    # shellcheck disable=SC2046 # one value a word
    bench_median $(awk -v k="$1" -v c="$2" '$1 " " $2 " " $3 == k { print $c }' "$results")
}

for server in $servers; do
    [ "$server" = "${servers%% *}" ] || services_sound_switch "$server"
    for mode in $modes; do
        if [ "$mode" = display ] && [ -z "${DISPLAY:-}" ]; then
            echo "no display: the display rows are left out" >&2
            continue
        fi
        start_app "$mode"
        for round in $(seq 1 "$rounds"); do
            for format in $formats; do measure "$round" "$format"; done
        done
        e2e_stop_app
    done
done
summary
