#!/usr/bin/env bash
# Records five seconds of what the computer plays: the application on the real sound server
# of the test services, a tone played into the null sink that nothing else reads, the source
# chosen and the recording started right after the tone begins, all through scripts. The file
# must last 5 s (within 0.3 s) and hold the tone from its first second on.
#   record_system_audio.sh APP OSASCRIPT
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
[ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }
e2e_home "$1" "$2"
unset SONAREL_AUDIO_BACKEND
export QT_QPA_PLATFORM=offscreen
# A script sent before the application listens must not start a second one.
export SONAREL_APP=/nonexistent

e2e_start_app
e2e_tone sonarel_null 440
e2e_wait_tone

saved=$(e2e_scripted_recording system AIFF 5)
duration=$(e2e_duration "$saved")
e2e_within "$duration" 4.7 5.3 || e2e_fail "lasts $duration s, not 5 s"
for at in 0.2 2 4; do
    frequency=$(e2e_tone_frequency "$saved" "$at")
    e2e_within "$frequency" 400 480 || e2e_fail "rough frequency $frequency Hz from $at s on"
done
echo "ok: $saved, $duration s, the tone from its start"
