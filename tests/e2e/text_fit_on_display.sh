#!/usr/bin/env bash
# On the test display with its window manager, as a user's desktop lays text out (its fonts,
# not the offscreen platform's): every text of the controller (its status display among them),
# of each tab of the preferences (the session editor's tabs), of each tab of the session
# editor the sessions window shows, of the sound settings, of the timed-recording dialog and of
# the save panel that names a recording (its columns and places) fits its field. Pictures of
# each window go to the folder given as the third argument; the fourth is the program that
# walks the windows and compares each text's width with its field's.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_desktop_home "$1" "$2" "$3"
walker=$4
shots=${E2E_SHOTS:-$E2E_HOME/shots}
mkdir -p "$shots"
rm -f "$shots"/fit_*.png
QT_QPA_PLATFORM=xcb SONAREL_AUDIO_BACKEND=fake SONAREL_TEXT_FIT_SHOTS=$shots \
    "$walker" --gtest_filter='TextFitTest.*' >"$E2E_HOME/walker.log" 2>&1 ||
    e2e_fail "a text is cut on the display: $(grep -E 'Failure|needs|Which is' "$E2E_HOME/walker.log" | head -20)"
grep -q "^\[  PASSED  \] 5 tests" "$E2E_HOME/walker.log" || e2e_fail "not every window was walked"
for name in fit_controller fit_sound_settings fit_timed_recording fit_save_panel; do
    [ -s "$shots/$name.png" ] || e2e_fail "no picture $name.png"
done
tabs=$(find "$shots" -name 'fit_prefs_*.png' | wc -l)
editor=$(find "$shots" -name 'fit_editor_*.png' | wc -l)
echo "pictures of the controller, the sound settings, the timed recording, the save panel," \
    "$tabs tabs of the preferences and $editor of the session editor"
[ "$tabs" -ge 3 ] || e2e_fail "pictures of only $tabs tabs of the preferences"
[ "$editor" -eq 5 ] || e2e_fail "pictures of only $editor tabs of the session editor"
echo "PASS"
