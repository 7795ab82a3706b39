#!/usr/bin/env bash
# The session's gain on a real sound server: the application records the sine source of the test
# sound server, chosen through scripts, and leaves that source at the default session's gain (50
# of 100: half of the -60 dB to 0 dB range the hardware layer shows, -30 dB), whatever level it
# had before.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
[ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }
e2e_home "$1" "$2"
export QT_QPA_PLATFORM=offscreen SONAREL_APP=/nonexistent
unset SONAREL_AUDIO_BACKEND

# The source's level in decibels of its first channel, as the sound server reports it.
source_decibels() {
    pactl get-source-volume sonarel_sine | awk -F/ 'NR == 1 { gsub(/[ dB]/, "", $3); print $3 }'
}
restore() {
    pactl set-source-volume sonarel_sine 100% || true
    e2e_cleanup
}
trap restore EXIT

pactl set-source-volume sonarel_sine 70%
before=$(source_decibels)
e2e_within "$before" -9.4 -9.2 || e2e_fail "the source did not take 70 % ($before dB)"

# The source is chosen in one run of the application; the next run records it.
e2e_start_app
e2e_tell "set srcs to available sources" \
    "repeat with s in srcs" \
    "if unique id of s is \"sonarel_sine\" then set current source to s" \
    "end repeat" >/dev/null
kill -TERM "$E2E_APP_PID"
wait "$E2E_APP_PID" || true
e2e_start_app
[ "$(e2e_tell "get unique id of current source")" = sonarel_sine ] ||
    e2e_fail "the chosen source did not stay"
e2e_tell "start recording \"$E2E_HOME/Recordings\"" >/dev/null
e2e_wait_state recording
level=$(source_decibels)
echo "source level while recording: $level dB (before: $before dB)"
e2e_within "$level" -30.1 -29.9 || e2e_fail "the source is at $level dB, not -30 dB"
sleep 1 # the length of the recording
e2e_tell "stop recording" >/dev/null
e2e_wait_state idle
saved=$(e2e_tell "get saved path")
[ -f "$saved" ] || e2e_fail "no file at the saved path '$saved'"
echo "PASS"
