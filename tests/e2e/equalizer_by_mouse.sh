#!/usr/bin/env bash
# The equalizer window and the preferences' Effects tab edit one setting, the default
# session's: with the mouse, a band of the window pulled down and then its "On" ticked lower
# the 1 kHz input in the next recording and in the one after it; the preferences opened and
# accepted afterwards keep that setting, so a third recording is as low; Escape closes the
# window as Ctrl+W does. The levels are measured in the saved files with sox. Screenshots go to
# the folder given as the third argument.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_desktop_home "$@"
# A first start stores the default session; it then names its files itself and records the
# 1 kHz input.
e2e_mp3_session session.SpecifyFileName=false
e2e_choose_source sonarel_sine MP3

# recording: three seconds with the default session; prints the RMS of its middle second.
recording() {
    e2e_record_for 3
    e2e_wait_state idle 30
    local saved
    saved=$(e2e_tell "get saved path")
    [ -f "$saved" ] || e2e_fail "no file at the saved path '$saved'"
    e2e_rms "$saved" 1 1
}

flat=$(recording)
echo "flat: $flat"

# The Window menu's Equalizer, from the menu a right click on the controller opens.
e2e_open_from_menu Down Down Down Down Right Down Down
equalizer=$(e2e_window "^Equalizer")
e2e_settled "$equalizer"
e2e_screenshot equalizer_opened
# The "1K" band (the sixth slider, 20 x 128 at (160, 44)) pulled to the bottom while the
# equalizer is off, then "On": ticking it keeps the band where it was put.
e2e_drag "$equalizer" 170 108 170 175
e2e_click "$equalizer" 200 23
e2e_settled "$equalizer"
e2e_screenshot equalizer_changed
xdotool windowactivate --sync "$equalizer" 2>/dev/null || true
e2e_focused "$equalizer"
xdotool key Escape
e2e_until 5 "Escape did not close the equalizer" e2e_gone "$equalizer"

first=$(recording)
second=$(recording)
echo "with the 1K band down: $first, then $second"
lower() { awk -v a="$1" -v b="$flat" 'BEGIN { exit !(b > 0.05 && a < b * 0.75) }'; }
lower "$first" || e2e_fail "the equalizer did not lower the next recording ($flat, then $first)"
lower "$second" || e2e_fail "the equalizer's setting did not hold for a second recording" \
    "($flat, then $first, then $second)"

# The equalizer shows what it keeps when it comes back.
e2e_open_from_menu Down Down Down Down Right Down Down
equalizer=$(e2e_window "^Equalizer")
e2e_settled "$equalizer"
e2e_screenshot equalizer_reopened
xdotool windowactivate --sync "$equalizer" 2>/dev/null || true
e2e_focused "$equalizer"
xdotool key ctrl+w
e2e_until 5 "Ctrl+W did not close the equalizer" e2e_gone "$equalizer"

# The preferences show the same setting: accepted unchanged, they keep it.
prefs=$(e2e_open_preferences)
e2e_settled "$prefs"
e2e_prefs_tab "$prefs" Effects
e2e_screenshot preferences_effects
xdotool key Return
e2e_until 5 "the preferences stayed up" e2e_gone "$prefs"
third=$(recording)
echo "after the preferences: $third"
lower "$third" || e2e_fail "the preferences did not keep the equalizer's setting" \
    "($flat, then $first, $second, after the preferences $third)"
echo "PASS"
