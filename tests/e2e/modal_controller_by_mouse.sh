#!/usr/bin/env bash
# The controller shows the recorder's real state while the preferences run, also while and
# after their Sound Settings dialog runs inside them: with the input device recording AIFF,
# the Record button stays off (as the preferences left it) until the preferences
# close, a click on it records nothing, and the state is idle throughout; the preferences'
# Cancel (Escape) gives the button back. Screenshots go to the folder given as the third
# argument.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_desktop_home "$@"
e2e_start_app
e2e_choose_source sonarel_sine AIFF

# The controller in the top left corner, the dialogs moved clear of it, so that its Record
# button (24 x 24 at (22, 14) of the window) is seen as drawn.
controller=$(e2e_window "^Sonarel Pro$")
xdotool windowmove "$controller" 0 0
e2e_settled "$controller"
# record_face: a checksum of the Record button as drawn, once it has kept it for a tenth of a
# second with the pointer off it (neither drawn nor hovering).
record_face() {
    local x y last= now _
    read -r x y _ _ < <(e2e_geometry "$(e2e_window "^Sonarel Pro$")")
    xdotool mousemove 1200 780
    for _ in $(seq 1 30); do
        now=$(ffmpeg -v error -f x11grab -draw_mouse 0 -video_size 24x24 \
            -i "$DISPLAY+$((x + 22)),$((y + 14))" -frames:v 1 -f rawvideo -pix_fmt rgb24 - |
            md5sum | cut -d' ' -f1)
        [ "$now" = "$last" ] && break
        last=$now
        sleep 0.1
    done
    echo "$now"
}
idle_face=$(record_face)
not_recording() { [ "$(e2e_tell "get state")" = idle ]; }
records() { ! not_recording; }

prefs=$(e2e_open_preferences)
xdotool windowmove "$prefs" 360 40
e2e_settled "$prefs"
modal_face=$(record_face)
[ "$modal_face" != "$idle_face" ] || e2e_fail "the preferences left the Record button on"
e2e_prefs_tab "$prefs" Format
dialog=$(e2e_sound_settings "$prefs")
xdotool windowmove "$dialog" 360 420
e2e_settled "$dialog"
e2e_screenshot modal_sound_settings
[ "$(record_face)" = "$modal_face" ] || e2e_fail "the Record button changed under the sound settings"
not_recording || e2e_fail "the state is not idle under the sound settings"

# The sound settings end with Escape (their Cancel); the preferences still run.
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
e2e_focused "$dialog"
xdotool key Escape
e2e_until 5 "Escape did not close the sound settings" e2e_gone "$dialog"
e2e_shown "$prefs" || e2e_fail "the preferences closed with the sound settings"
e2e_settled "$(e2e_window "^Sonarel Pro$")"
e2e_screenshot modal_after_sound_settings
[ "$(record_face)" = "$modal_face" ] ||
    e2e_fail "the Record button came on while the preferences still run"
e2e_click "$(e2e_window "^Sonarel Pro$")" 34 26
if e2e_until 3 - records; then
    e2e_fail "a click on the controller's Record button recorded while the preferences run"
fi
echo "the controller stays idle with Record off while the preferences run"

# The preferences end with Escape too (their Cancel): the button is on again.
xdotool windowactivate --sync "$prefs" 2>/dev/null || true
e2e_focused "$prefs"
xdotool key Escape
e2e_until 5 "Escape did not close the preferences" e2e_gone "$prefs"
face_back() { [ "$(record_face)" = "$idle_face" ]; }
e2e_until 5 "the Record button did not come back after the preferences" face_back
not_recording || e2e_fail "the state is not idle after the preferences"
echo "PASS"
