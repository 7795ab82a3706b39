#!/usr/bin/env bash
# With the controller and the sessions window's toolbar both hidden, the menus are still one
# right click away: a right click in the sessions window beside its list opens the main menu,
# whose Recording > Show Controller brings the controller back. Screenshots go to the folder
# given as the third argument.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_desktop_home "$@"
e2e_start_app

# sessions_menu KEY...: a right click on the sessions window's Delete button (its bottom left
# corner, below the list), then the keys; Return chooses.
sessions_menu() {
    local h
    read -r _ _ _ h < <(e2e_geometry "$sessions")
    e2e_menu_at "$sessions" 50 $((h - 22)) "$@"
}

e2e_open_from_menu Down Down Down Down Right
sessions=$(e2e_window "^Sessions")
e2e_settled "$sessions"
xdotool windowactivate --sync "$sessions" 2>/dev/null || true
e2e_focused "$sessions"
# Window > Hide Toolbar: the top of the window, where the toolbar was, changes.
top_of_window() {
    local x y w
    read -r x y w _ < <(e2e_geometry "$sessions")
    e2e_region_sum "$x" "$y" "$w" 60
}
with_toolbar=$(top_of_window)
sessions_menu Down Down Down Down Right Down Down Down Down
toolbar_gone() { [ "$(top_of_window)" != "$with_toolbar" ]; }
e2e_until 5 "Hide Toolbar left the toolbar" toolbar_gone
e2e_settled "$sessions"
e2e_tell "hide controller" >/dev/null
controller_hidden() { ! xdotool search --all --onlyvisible --pid "$E2E_APP_PID" --name "^Sonarel Pro$" >/dev/null 2>&1; }
e2e_until 5 "hide controller left the controller up" controller_hidden
e2e_screenshot controller_and_toolbar_hidden

# Recording > Show Controller: past Record, Timed Recording... and the three source items.
sessions_menu Down Down Down Right Down Down Down Down Down
e2e_window "^Sonarel Pro$" 10 >/dev/null
echo "PASS: the sessions window's menu brings the hidden controller back"
