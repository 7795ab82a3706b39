#!/usr/bin/env bash
# Records five seconds of what the computer plays: the application on the real sound server
# of the test services, a tone played into the null sink that nothing else reads, the source
# chosen and the recording started right after the tone begins, all through scripts.
#   record_system_audio.sh APP OSASCRIPT [idle|loaded|stalled]
# idle and loaded (a busy loop on every processor but one for the whole run): the file lasts
# 5 s (within 0.3 s), holds the tone from its first second on without a break, and the
# application reports no skip. stalled (the application stopped for two seconds in the middle,
# as a machine that froze): the application says in its error log that the sound skipped, and
# the file is still whole and plays the tone in its last second.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
[ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }
row=${3:-idle}
e2e_home "$1" "$2"
unset SONAREL_AUDIO_BACKEND
export QT_QPA_PLATFORM=offscreen
# A script sent before the application listens must not start a second one.
export SONAREL_APP=/nonexistent

[ "$row" = loaded ] && e2e_hog
e2e_start_app
e2e_tone sonarel_null 440
e2e_wait_tone

# One second into the recording, the application stands still for two.
stall() {
    sleep 1 # into the recording
    kill -STOP "$E2E_APP_PID"
    sleep 2 # the length of the stall
    kill -CONT "$E2E_APP_PID"
}
step=
[ "$row" = stalled ] && step=stall
started=$(date +%s.%N)
saved=$(e2e_scripted_recording system AIFF 5 "$step")
# From before the start to after the stop, as the scripts saw it: a short file with a long
# span lost audio, or began capturing late, inside the application or the sound server.
span=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
duration=$(e2e_duration "$saved")
skip_lines=$(grep -c "that'll be a skip" "$E2E_HOME/app.log" || true)
reported=$(sed -n 's/.*System Audio Skipped: The computer.s sound skipped \([0-9]*\) times.*/\1/p' \
    "$E2E_HOME/app.log" | head -1)

if [ "$row" = stalled ]; then
    [ -n "$reported" ] && [ "$reported" -ge 1 ] ||
        e2e_fail "no skip reported after the stall ($skip_lines skip lines)"
    [ "$reported" -eq "$skip_lines" ] ||
        e2e_fail "$reported skips reported, $skip_lines seen by the consumer"
    last_second=$(awk -v d="$duration" 'BEGIN { print d - 1.1 }')
    frequency=$(e2e_tone_frequency "$saved" "$last_second")
    e2e_within "$frequency" 400 480 || e2e_fail "rough frequency $frequency Hz after the stall"
    echo "ok: $saved, $duration s, $reported skips reported after a stall of 2 s"
    exit 0
fi

e2e_within "$duration" 4.7 5.3 || e2e_fail "lasts $duration s, not 5 s (the scripts took $span s)"
for at in 0.2 2 4; do
    frequency=$(e2e_tone_frequency "$saved" "$at")
    e2e_within "$frequency" 400 480 || e2e_fail "rough frequency $frequency Hz from $at s on"
done
end=$(awk -v d="$duration" 'BEGIN { print d - 0.1 }')
quiet=$(e2e_quiet_windows "$saved" 0.2 "$end")
[ "$quiet" -eq 0 ] || e2e_fail "the tone breaks: $quiet windows of 50 ms below the floor"
[ "$skip_lines" -eq 0 ] && [ -z "$reported" ] ||
    e2e_fail "the system audio skipped ($skip_lines skip lines, ${reported:-none} reported)"
echo "ok: $saved, $duration s, the tone from its start without a break, no skip ($row)"
