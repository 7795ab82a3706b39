#!/usr/bin/env bash
# The application's windows on the test display with a window manager, driven by the mouse:
# the controller's background lies under its top part with the status display's well behind
# the status display; the preferences open big enough for their tabs, keep their size from tab
# to tab and carry their buttons along when enlarged; the folder chooser leaves no completion
# list behind; the error log's button follows its window; the session editor's sheet hangs
# over the sessions window and keeps its size from tab to tab; the timed-recording dialog
# opens on screen. Screenshots of each go to the folder given as the third argument.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_fake_audio_desktop_home "$1" "$2" "${3:-}"

# Two damaged session files give the error log two entries at launch.
sessions=$XDG_DATA_HOME/Sonarel\ Pro/Sessions
mkdir -p "$sessions"
for n in 1 2; do
    printf 'bplist00\xd2\x01\x02\x03\x04Ugarbage' >"$sessions/Sonarel_$n.snrl"
    python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.com.apple.FinderInfo", b"sNsFsNcr" + bytes(24))' \
        "$sessions/Sonarel_$n.snrl"
done
e2e_start_app
controller=$(e2e_window "^Sonarel Pro$")

# e2e_pixel X Y: the colour of one pixel of the display as RRGGBB.
e2e_pixel() {
    ffmpeg -v error -f x11grab -video_size 1x1 -i "$DISPLAY+$1,$2" -frames:v 1 \
        -f rawvideo -pix_fmt rgb24 - | od -An -tx1 | tr -d ' \n'
}
# The error log came forward with the damaged files; enlarged, its Clear button is still at the
# bottom right, and a click there empties the list.
log=$(e2e_window "^Error Log" 20)
e2e_settled "$log"
e2e_screenshot error_log
xdotool windowsize "$log" 700 500
e2e_until 10 "the error log did not take its new size" e2e_sized "$log" 700 500
e2e_settled "$log"
read -r lx ly lw lh < <(e2e_geometry "$log")
[ "$lw" -eq 700 ] && [ "$lh" -eq 500 ] || e2e_fail "the error log is $lw x $lh, not 700 x 500"
e2e_screenshot error_log_enlarged
before=$(e2e_region_sum "$lx" "$ly" "$lw" 120)
e2e_click "$log" $((lw - 56)) $((lh - 22))
region_changed() { [ "$(e2e_region_sum "$@")" != "$before" ]; }
e2e_until 3 "no Clear button at the bottom right of the enlarged error log" \
    region_changed "$lx" "$ly" "$lw" 120
xdotool windowclose "$log" 2>/dev/null || xdotool key --window "$log" ctrl+w
e2e_until 5 "the error log did not close" e2e_gone "$log"
echo "the error log follows its window"

# The controller: the status display's well at (9, 74) of the window, the plain panel at
# (85, 50); nothing of the background below the top 102 points but the drawer.
e2e_settled "$controller"
read -r cx cy _ _ < <(e2e_geometry "$controller")
e2e_screenshot controller
well=$(e2e_pixel $((cx + 9)) $((cy + 74)))
panel=$(e2e_pixel $((cx + 85)) $((cy + 50)))
echo "controller: well $well, panel $panel"
[ "$well" != "$panel" ] || e2e_fail "no well behind the status display (both $well)"
green=$((16#${well:2:2})) red=$((16#${well:0:2})) blue=$((16#${well:4:2}))
[ "$green" -gt "$blue" ] && [ "$green" -gt "$red" ] ||
    e2e_fail "the status display's well is not the greenish well colour: $well"

# The preferences: big enough for the tab bar, the same size on every tab.
e2e_open_from_menu Down Right Down
prefs=$(e2e_window "^Preferences")
e2e_settled "$prefs"
read -r _ _ pw ph < <(e2e_geometry "$prefs")
echo "preferences: $pw x $ph"
[ "$ph" -ge 460 ] || e2e_fail "the preferences open only $ph high"
e2e_screenshot preferences
read -r px py _ _ < <(e2e_geometry "$prefs")
for x in 113 179 245 311 44; do
    before=$(e2e_region_sum "$px" $((py + 40)) "$pw" 200)
    e2e_click "$prefs" "$x" 23
    e2e_until 3 "a click on the tab bar at $x showed no other tab" \
        region_changed "$px" $((py + 40)) "$pw" 200
    e2e_settled "$prefs"
    read -r _ _ w h < <(e2e_geometry "$prefs")
    [ "$w" -eq "$pw" ] && [ "$h" -eq "$ph" ] || e2e_fail "a tab change made the window $w x $h"
    e2e_screenshot "preferences_tab_$x"
done
echo "the preferences keep their size from tab to tab"

# The scratch folder's chooser: a name typed with its completion list up, then Return.
mkdir -p "$E2E_HOME/Scratch"
e2e_click "$prefs" 470 163
chooser=$(e2e_window "Directory" 10)
e2e_settled "$chooser"
e2e_focused "$chooser"
shown=$(e2e_app_windows)
xdotool type --delay 40 "$E2E_HOME/Scr"
# The completion list is a window of its own.
e2e_until 5 "no completion list" e2e_more_windows "$shown"
e2e_screenshot chooser_completion
xdotool key ctrl+a
xdotool type --delay 20 "$E2E_HOME/Scratch"
xdotool key Return
few_windows() { [ "$(e2e_app_windows)" -le 2 ]; }
e2e_until 3 - few_windows ||
    e2e_fail "a window of the chooser stays up: $(xdotool search --onlyvisible --pid "$E2E_APP_PID" getwindowname %@ | tr '\n' ';')"
e2e_screenshot chooser_done
echo "the chooser leaves nothing behind"

# Enlarged, the preferences carry OK to their bottom right corner: a click there closes them.
xdotool windowsize "$prefs" 800 600
e2e_until 10 "the preferences did not take their new size" e2e_sized "$prefs" 800 600
e2e_settled "$prefs"
e2e_screenshot preferences_enlarged
e2e_click "$prefs" $((800 - 59)) $((600 - 26))
e2e_until 3 "no OK button at the bottom right of the enlarged preferences" e2e_gone "$prefs"
echo "the preferences' content follows the window"

# The sessions window's New opens the editor's sheet over it, centred and hanging from its top.
e2e_open_from_menu Down Down Down Down Right
sessions_window=$(e2e_window "^Sessions")
e2e_settled "$sessions_window"
read -r sx sy sw _ < <(e2e_geometry "$sessions_window")
e2e_click "$sessions_window" 36 40
find_sheet() {
    sheet=$(xdotool search --all --onlyvisible --pid "$E2E_APP_PID" --name "^Session" 2>/dev/null |
        while read -r w; do [ "$w" != "$sessions_window" ] && echo "$w"; done | head -1)
    [ -n "$sheet" ]
}
e2e_until 5 "no session editor" find_sheet
e2e_settled "$sheet"
read -r sx sy sw _ < <(e2e_geometry "$sessions_window")
read -r ex ey ew _ < <(e2e_geometry "$sheet")
echo "sessions window at $sx,$sy ($sw wide), editor at $ex,$ey ($ew wide)"
middle=$((ex + ew / 2 - sx - sw / 2))
[ "${middle#-}" -le 4 ] || e2e_fail "the editor is not centred over the sessions window"
[ $((ey - sy)) -ge -4 ] && [ $((ey - sy)) -le 40 ] || e2e_fail "the editor does not hang from the top"
e2e_screenshot session_editor
# Each tab, Saving first, shows the editor at the size it opened with.
read -r _ _ ew eh < <(e2e_geometry "$sheet")
window_changed() { [ "$(e2e_window_sum "$1")" != "$before" ]; }
for tab in Saving:107 Format:173 Effects:239 Processing:316 Source:41 Saving:107; do
    before=$(e2e_window_sum "$sheet")
    e2e_click "$sheet" "${tab#*:}" 50
    e2e_until 3 "the ${tab%:*} tab did not show" window_changed "$sheet"
    e2e_settled "$sheet"
    read -r _ _ w h < <(e2e_geometry "$sheet")
    [ "$w" -eq "$ew" ] && [ "$h" -eq "$eh" ] ||
        e2e_fail "the ${tab%:*} tab made the editor $w x $h, not $ew x $eh"
done
e2e_screenshot session_editor_saving
echo "the session editor keeps its size ($ew x $eh) from tab to tab"
# OK (22 points above the editor's bottom) keeps the new session, selected in the table.
e2e_click "$sheet" 384 $((eh - 22))
e2e_until 3 "OK did not close the session editor" e2e_gone "$sheet"
e2e_settled "$sessions_window"
e2e_screenshot sessions_table

# The timed-recording dialog, from the Recording menu, on the screen.
e2e_open_from_menu Down Down Down Right Down
timed=$(e2e_window "Timed Recording" 10)
e2e_settled "$timed"
read -r tx ty tw th < <(e2e_geometry "$timed")
read -r dw dh < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
[ "$tx" -ge 0 ] && [ "$ty" -ge 0 ] && [ $((tx + tw)) -le "$dw" ] && [ $((ty + th)) -le "$dh" ] ||
    e2e_fail "the timed-recording dialog is not on the screen ($tx,$ty $tw x $th)"
e2e_screenshot timed_recording
echo "PASS"
