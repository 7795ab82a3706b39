#!/usr/bin/env bash
# The application on the test display with a window manager, used with the mouse as a person
# would: a click on the status display shows the next message, the record button records a
# tone, the drawer's Settings button opens the recording equalizer, whose "On" box and one band
# slider change what is recorded from then on, the stop button asks where to save (the default
# session lets the user name the file) and the file lands in the folder chosen there; a double
# click on the strip collapses the window; the main menu opens every window and its source items
# choose what is recorded. Screenshots of each window go to the folder given as the third
# argument.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
E2E_SHOTS=${3:-}
export SONAREL_APP=/nonexistent QT_QPA_PLATFORM=xcb
unset SONAREL_AUDIO_BACKEND
[ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "no xdotool"; exit 77; }
e2e_window_manager
e2e_tone sonarel_null 440
e2e_start_app

# The controller window: borderless, 171 points wide, expanded on the first run.
controller=$(e2e_window "^Sonarel Pro$")
e2e_settled "$controller"
read -r cx cy cw ch < <(e2e_geometry "$controller")
[ "$ch" -eq 161 ] || e2e_fail "the controller window is $ch high at the first run, not 161"
e2e_screenshot controller

# The status display: 151 x 24 at (10, 62) of the window.
before=$(e2e_region_sum $((cx + 10)) $((cy + 62)) 151 24)
e2e_click "$controller" 85 74
status_changed() { [ "$(e2e_region_sum $((cx + 10)) $((cy + 62)) 151 24)" != "$before" ]; }
e2e_until 3 "a click on the status display did not show another message" status_changed
e2e_screenshot status_advanced

# A right click on the controller opens the main menu; its "Window" menu has the history.
windows=$(e2e_app_windows)
e2e_click "$controller" 150 30 1 3
e2e_until 3 "a right click on the controller opened no menu" e2e_more_windows "$windows"
e2e_screenshot main_menu
xdotool key Escape
fewer_windows() { [ "$(e2e_app_windows)" -le "$windows" ]; }
e2e_until 3 "Escape did not close the main menu" fewer_windows

# Record with the mouse.
e2e_click "$controller" 34 26
e2e_wait_state recording 10
sleep 2.5 # the tone recorded as it is, before the equalizer changes it

# The drawer's Settings button (24 x 24 at (70, 115) of the expanded window).
e2e_click "$controller" 82 127
equalizer=$(e2e_window "^Equalizer")
e2e_settled "$equalizer"
e2e_screenshot equalizer
# "On", then the "500" band (the fifth slider, 20 x 128 at (130, 44)) pulled to the bottom.
e2e_click "$equalizer" 200 23
e2e_drag "$equalizer" 140 108 140 175
e2e_settled "$equalizer"
e2e_screenshot equalizer_changed
sleep 3 # the tone recorded through the changed equalizer

# Stop with the mouse; the save panel asks for the name.
e2e_click "$controller" 114 26
panel=$(e2e_window "Save" 30)
e2e_settled "$panel"
e2e_screenshot save_panel
mkdir -p "$E2E_HOME/Chosen"
xdotool windowactivate --sync "$panel" 2>/dev/null || true
e2e_focused "$panel"
xdotool type --delay 20 "$E2E_HOME/Chosen/mouse take.aiff"
xdotool key Return
e2e_wait_state idle 30
file="$E2E_HOME/Chosen/mouse take.aiff"
e2e_until 10 "nothing was saved in the folder chosen in the save panel" test -s "$file"
duration=$(e2e_duration "$file")
echo "saved $(basename "$file"): $duration s"
e2e_within "$duration" 6 20 || e2e_fail "the recording lasts $duration s"

# The band pulled down lowers the tone from the moment it moved.
early=$(e2e_rms "$file" 0.5 1.5)
late=$(awk -v d="$duration" 'BEGIN { print d - 2.0 }')
late=$(e2e_rms "$file" "$late" 1.5)
echo "tone level before the equalizer: $early, after: $late"
awk -v a="$early" -v b="$late" 'BEGIN { exit !(a > 0.05 && b < a * 0.75) }' ||
    e2e_fail "the equalizer did not change the recording ($early then $late)"

# A double click on the strip (beside the status display) collapses the window, keeping its top.
e2e_click "$controller" 85 96 2
collapsed() { read -r _ ny _ nh < <(e2e_geometry "$controller") && [ "$nh" -eq 102 ]; }
e2e_until 3 - collapsed || e2e_fail "a double click did not collapse the window (height $nh)"
[ "$ny" -eq "$cy" ] || e2e_fail "the window's top moved from $cy to $ny"
e2e_screenshot controller_collapsed
echo "status click, equalizer, save panel and collapse work by mouse"

# Every window of the main menu's "Window" menu, and the about box, opened from the menu that a
# right click on the controller shows (walked with the arrow keys once it is open).
e2e_open_from_menu Down Right
about=$(e2e_window "^About")
e2e_settled "$about"
e2e_screenshot about_box
window_items=("Sessions" "History" "Equalizer" "Error Log")
for index in 0 1 2 3; do
    downs=()
    for _ in $(seq 1 "$index"); do downs+=(Down); done
    e2e_open_from_menu Down Down Down Down Right "${downs[@]}"
    opened=$(e2e_window "${window_items[$index]}")
    e2e_settled "$opened"
    e2e_screenshot "window_$(echo "${window_items[$index]}" | tr 'A-Z ' 'a-z_')"
done
echo "the main menu opens the about box and every window"

# The "Recording" menu's source items rewrite the default session: the system audio, then the
# input device again, as a script then reads the current source. While idle the walk passes
# "Record" and "Timed Recording..." (pause and stop are off).
e2e_choose_source sonarel_sine AIFF
current_source() { [ "$(e2e_tell "get unique id of current source")" = "$1" ]; }
e2e_open_from_menu Down Down Down Right Down Down
e2e_until 5 "the Record Mac Audio item did not choose the system audio" \
    current_source "Mac Audio Output"
e2e_open_from_menu Down Down Down Right Down Down Down
e2e_until 5 "the Record Input Device item did not choose the input again" \
    current_source sonarel_sine
echo "the source items of the main menu choose what is recorded"

# Put away and started again from the launcher: the running application shows its controller
# again, and the second start ends.
e2e_tell "hide controller" >/dev/null
controller_hidden() { ! xdotool search --all --onlyvisible --pid "$E2E_APP_PID" --name "^Sonarel Pro$" >/dev/null 2>&1; }
e2e_until 5 "hide controller left the controller up" controller_hidden
# The launcher's "Show Controller" action of the desktop entry is that second start.
action=$(awk '/^\[Desktop Action show-controller\]/ { found = 1 } found && /^Exec=/ { sub(/^Exec=/, ""); print; exit }' \
    "$(dirname "$0")/../../resources/desktop/sonarel-pro.desktop")
[ -n "$action" ] || e2e_fail "the desktop entry has no Show Controller action"
PATH="$(dirname "$E2E_APP"):$PATH" timeout 20 $action >>"$E2E_HOME/second.log" 2>&1 ||
    e2e_fail "the second start did not end by itself"
e2e_window "^Sonarel Pro$" 10 >/dev/null
echo "the launcher's Show Controller (a second start) brings the controller back"
