#!/usr/bin/env bash
# A session that delivers to the music library and does not save automatically asks at the stop,
# in the music-library save panel, for the track's name and playlist; a name typed there with
# the mouse and the keyboard (its colon made a dash) and OK deliver the recording into the
# library under that name, listed in the library file. A screenshot of the panel goes to the
# folder given as the third argument.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
E2E_SHOTS=${3:-}
e2e_desktop

# A first start stores the default session; the session then saves to the library and asks.
e2e_mp3_session session.SaveLocation=library session.SpecifyFileName=true

e2e_record_for 3

# The panel: 420 x 160, the name field at (190, 20) from its top-left corner, OK at (314, 120).
panel=$(e2e_window "Save to iTunes" 30)
e2e_settled "$panel"
e2e_screenshot library_save_panel
# Wholly on the screen, about its middle.
read -r px py pw ph < <(e2e_geometry "$panel")
read -r sw sh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
echo "panel at $px,$py ($pw x $ph) on a $sw x $sh screen"
[ "$px" -ge 0 ] && [ "$py" -ge 0 ] && [ $((px + pw)) -le "$sw" ] && [ $((py + ph)) -le "$sh" ] ||
    e2e_fail "the panel is not wholly on the screen"
centre=$((px + pw / 2))
[ "$centre" -gt $((sw / 2 - 40)) ] && [ "$centre" -lt $((sw / 2 + 40)) ] ||
    e2e_fail "the panel is not centred (its middle is at x $centre)"
e2e_click "$panel" 297 32
e2e_focused "$panel"
before=$(e2e_window_sum "$panel")
xdotool type --delay 30 "Panel Take: 1"
typed() { [ "$(e2e_window_sum "$panel")" != "$before" ]; }
e2e_until 3 "the typed name did not show in the panel" typed
e2e_settled "$panel"
e2e_click "$panel" 359 134
e2e_wait_state idle 60

media=$HOME/Music/iTunes/iTunes\ Media
saved=$(e2e_tell "get saved path")
echo "saved path: $saved"
[ "$(basename "$saved")" = "Panel Take- 1.mp3" ] || e2e_fail "the track is not named as typed: $saved"
case $saved in "$media/"*) ;; *) e2e_fail "the track is not in $media" ;; esac
[ -f "$saved" ] || e2e_fail "no file at $saved"
duration=$(e2e_duration "$saved")
echo "ffprobe: $duration s"
e2e_within "$duration" 2.5 4.0 || e2e_fail "duration $duration s"

e2e_library_lists "$saved"
echo "PASS"
