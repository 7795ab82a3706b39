#!/usr/bin/env bash
# History > Open by mouse on a finished recording: with the desktop's default player registered
# for its type the player gets the file; with no application for the type a message says so
# over the history (a window more on the display) and nothing is opened.
#   history_open.sh APP OSASCRIPT player|none [SHOTS]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_desktop_home "$1" "$2" "${4:-}"
handler=$3
[ "$handler" = player ] && e2e_default_player
e2e_mp3_session session.SpecifyFileName=false
e2e_choose_source sonarel_sine MP3
e2e_record_for 2
e2e_wait_state idle 30
saved=$(e2e_tell "get saved path")
[ -f "$saved" ] || e2e_fail "no file at the saved path '$saved'"

# Window > History, its newest row (the only one, at the top) selected, then its Open button
# (80 x 28 at the bottom left).
e2e_open_from_menu Down Down Down Down Right Down
history=$(e2e_window "^History")
e2e_settled "$history"
read -r _ _ _ hh < <(e2e_geometry "$history")
e2e_click "$history" 150 20
windows=$(e2e_app_windows)
e2e_click "$history" 48 $((hh - 22))
case $handler in
player)
    played() { grep -qxF "$saved" "$E2E_HOME/played" 2>/dev/null; }
    e2e_until 10 "Open did not hand the recording to the default player" played
    ;;
none)
    e2e_until 5 "Open with no application for the type showed no message" \
        e2e_more_windows "$windows"
    e2e_screenshot history_open_without_application
    [ ! -e "$E2E_HOME/played" ] || e2e_fail "something was opened"
    ;;
esac
echo "PASS: History > Open with $handler"
