#!/usr/bin/env bash
# The source chosen last is the source recorded, whatever format changes came before: by script,
# the sine input is chosen, the format set to MP3 and back to AIFF, then "Mac Audio Output" is
# chosen; the next recording holds the 440 Hz tone the computer plays, not the 1000 Hz input.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
[ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }
e2e_home "$1" "$2"
unset SONAREL_AUDIO_BACKEND
export QT_QPA_PLATFORM=offscreen SONAREL_APP=/nonexistent

e2e_start_app
e2e_tone sonarel_null 440
e2e_wait_tone
choose() {
    e2e_tell "set srcs to available sources" \
        "repeat with s in srcs" \
        "if unique id of s is \"$1\" then set current source to s" \
        "end repeat" >/dev/null
}
choose sonarel_sine
e2e_tell "set current format to MP3" >/dev/null
e2e_tell "set current format to AIFF" >/dev/null
choose "Mac Audio Output"
[ "$(e2e_tell "get unique id of current source")" = "Mac Audio Output" ] ||
    e2e_fail "the source does not read back as Mac Audio Output"
e2e_tell "start recording \"$E2E_HOME/Recordings\"" >/dev/null
e2e_wait_state recording
sleep 3 # the length of the recording
e2e_tell "stop recording" >/dev/null
e2e_wait_state idle
saved=$(e2e_tell "get saved path")
[ -f "$saved" ] || e2e_fail "no file at the saved path '$saved'"
for at in 0.5 1.5; do
    frequency=$(e2e_tone_frequency "$saved" "$at")
    e2e_within "$frequency" 400 480 ||
        e2e_fail "rough frequency $frequency Hz from $at s on: not what the computer plays"
done
echo "PASS: $saved holds the 440 Hz tone"
