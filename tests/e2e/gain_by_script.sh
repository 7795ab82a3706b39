#!/usr/bin/env bash
# The session's gain on a real sound server: the application records the sine source of the test
# sound server, chosen through scripts, with the default session (gain 50 of 100, the source's
# normal volume on the server's own scale). The recording holds the input at its own level from
# its first second to its last; while it records the source shows 100 %, and after the program
# ends the source is back where the user had it, unless the user changed it meanwhile.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
[ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }
e2e_home "$1" "$2"
export QT_QPA_PLATFORM=offscreen SONAREL_APP=/nonexistent
unset SONAREL_AUDIO_BACKEND

# The source's volume in percent of its first channel, as the sound server reports it.
source_percent() {
    pactl get-source-volume sonarel_sine | awk -F/ 'NR == 1 { gsub(/[ %]/, "", $2); print $2 }'
}
restore() {
    pactl set-source-volume sonarel_sine 100% || true
    e2e_cleanup
}
trap restore EXIT

# The input's own RMS: one second of the source read directly, after a second to settle.
pactl set-source-volume sonarel_sine 100%
input_rms=$(e2e_input_rms)
e2e_within "$input_rms" 0.05 1 || e2e_fail "the input itself is silent (RMS $input_rms)"
echo "the input's own RMS: $input_rms"

# The source is chosen in one run of the application; the next runs record it.
e2e_start_app
e2e_tell "set srcs to available sources" \
    "repeat with s in srcs" \
    "if unique id of s is \"sonarel_sine\" then set current source to s" \
    "end repeat" >/dev/null
e2e_stop_app
[ "$(source_percent)" = 100 ] || e2e_fail "choosing the source changed its volume"

# A recording of 4 s at the default gain holds the input at its own level in every second.
record_default_session() {
    e2e_start_app
    [ "$(e2e_tell "get unique id of current source")" = sonarel_sine ] ||
        e2e_fail "the chosen source did not stay"
    e2e_tell "start recording \"$E2E_HOME/Recordings\"" >/dev/null
    e2e_wait_state recording
    "$@"
    e2e_tell "stop recording" >/dev/null
    e2e_wait_state idle
    saved=$(e2e_tell "get saved path")
    [ -f "$saved" ] || e2e_fail "no file at the saved path '$saved'"
    e2e_stop_app
}
while_recording_at_100() {
    local level
    level=$(source_percent)
    [ "$level" = 100 ] || e2e_fail "the source is at $level % while recording, not 100 %"
    sleep 4 # the length of the recording
}
record_default_session while_recording_at_100
for second in 0 1 2 3; do
    rms=$(e2e_rms "$saved" "$second" 1)
    echo "second $second: RMS $rms"
    awk -v r="$rms" -v i="$input_rms" 'BEGIN { exit !(r >= i / 2) }' ||
        e2e_fail "second $second is at RMS $rms, below half the input's $input_rms"
done
[ "$(source_percent)" = 100 ] || e2e_fail "the source is at $(source_percent) % after quit"

# The user's own level comes back after the program ends.
pactl set-source-volume sonarel_sine 70%
record_default_session while_recording_at_100
level=$(source_percent)
[ "$level" = 70 ] || e2e_fail "the source is at $level % after quit, not the user's 70 %"

# A level the user sets while the program records stays.
user_changes_it() {
    sleep 1 # into the recording
    pactl set-source-volume sonarel_sine 40%
    sleep 1 # recorded at the user's level
}
record_default_session user_changes_it
level=$(source_percent)
[ "$level" = 40 ] || e2e_fail "the source is at $level % after quit, not the 40 % the user set"
echo "PASS"
