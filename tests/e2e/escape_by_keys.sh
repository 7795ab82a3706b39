#!/usr/bin/env bash
# Escape on the application's windows, pressed as a person presses it: a dialog with Cancel
# and OK (the session editor, Timed Recording) takes it as its Cancel and changes nothing; a
# utility window (Equalizer, Sessions, History, Error Log, About) closes as Ctrl+W closes it.
# The third argument names the window.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
row=$3
export SONAREL_APP=/nonexistent
e2e_desktop

# escape WINDOW: the window focused, then Escape; it must go.
escape() {
    xdotool windowactivate --sync "$1" 2>/dev/null || true
    e2e_focused "$1"
    xdotool key Escape
    e2e_until 5 "Escape did not close the $row window" e2e_gone "$1"
}

case $row in
equalizer | sessions | history | error_log)
    e2e_start_app
    case $row in
    sessions) downs=() name="^Sessions" ;;
    history) downs=(Down) name="^History" ;;
    equalizer) downs=(Down Down) name="^Equalizer" ;;
    error_log) downs=(Down Down Down) name="^Error Log" ;;
    esac
    e2e_open_from_menu Down Down Down Down Right ${downs[@]+"${downs[@]}"}
    window=$(e2e_window "$name")
    e2e_settled "$window"
    escape "$window"
    # Closed as Ctrl+W closes it: it comes back from the same menu.
    e2e_open_from_menu Down Down Down Down Right ${downs[@]+"${downs[@]}"}
    e2e_window "$name" >/dev/null
    ;;
about)
    e2e_start_app
    e2e_open_from_menu Down Right
    window=$(e2e_window "^About")
    e2e_settled "$window"
    escape "$window"
    ;;
timed_recording)
    e2e_start_app
    e2e_open_from_menu Down Down Down Right Down
    window=$(e2e_window "^Timed Recording")
    e2e_settled "$window"
    escape "$window"
    [ "$(e2e_tell "get state")" = idle ] || e2e_fail "Escape armed a timed recording"
    ;;
session_editor)
    # A session file of the default session, listed in the sessions window; its editor opens
    # with a double click on its row.
    e2e_start_app
    e2e_stop_app
    file=$(e2e_session_file)
    e2e_start_app
    e2e_open_from_menu Down Down Down Down Right
    sessions=$(e2e_window "^Sessions")
    e2e_settled "$sessions"
    # As the application keeps it once it has read it.
    before=$(md5sum <"$file")
    windows=$(e2e_app_windows)
    e2e_click "$sessions" 150 110 2 # the session's row, below the toolbar
    e2e_until 5 "a double click on the session opened no editor" e2e_more_windows "$windows"
    editor=$(xdotool search --onlyvisible --pid "$E2E_APP_PID" 2>/dev/null |
        grep -vx "$sessions" | grep -vx "$(e2e_window "^Sonarel Pro$")" | tail -1)
    e2e_settled "$editor"
    # A new description typed, then Escape: the editor goes and the file keeps its bytes.
    xdotool windowactivate --sync "$editor" 2>/dev/null || true
    e2e_focused "$editor"
    xdotool type --delay 20 "changed by typing"
    escape "$editor"
    [ "$(md5sum <"$file")" = "$before" ] || e2e_fail "Escape in the session editor changed the session"
    ;;
*)
    e2e_fail "no window $row"
    ;;
esac
echo "PASS: Escape closes the $row window"
