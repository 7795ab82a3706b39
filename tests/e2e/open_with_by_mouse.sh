#!/usr/bin/env bash
# "Open with:" of the preferences' Saving tab, on the test display, driven by the mouse: with
# the session's application not installed the box is not ticked beside the empty pop-up;
# ticking it asks for an application first and, cancelled, leaves it unticked; an application
# chosen there ticks it, and OK stores both. Screenshots go to the folder given as the third
# argument.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_fake_audio_desktop_home "$1" "$2" "${3:-}"

# An application of the user's own to open recordings with.
mkdir -p "$XDG_DATA_HOME/applications"
recorder=$XDG_DATA_HOME/applications/take-player.desktop
printf '[Desktop Entry]\nType=Application\nName=Take Player\nExec=true %%f\nMimeType=audio/x-aiff;\n' \
    >"$recorder"
# The first start stores the default session; it opens recordings with an application that is
# not installed.
e2e_start_app
e2e_stop_app
e2e_set_defaults session.OpenWithApp=org.example.uninstalled session.OpenFile=true
e2e_start_app
prefs=$(e2e_open_preferences)
e2e_settled "$prefs"
e2e_prefs_tab "$prefs" Saving
e2e_screenshot open_with_unticked
unticked=$(e2e_spot_sum "$prefs" 28 274)

# Ticked with no application chosen, the box asks for one; Escape cancels, and it stays so.
shown=$(e2e_app_windows)
e2e_click "$prefs" 28 274
e2e_until 5 "ticking Open with: asked for no application" e2e_more_windows "$shown"
e2e_screenshot open_with_chooser
xdotool key Escape
back() { [ "$(e2e_app_windows)" -le "$shown" ]; }
e2e_until 5 "Escape did not close the application chooser" back
e2e_settled "$prefs"
[ "$(e2e_spot_sum "$prefs" 28 274)" = "$unticked" ] ||
    e2e_fail "Open with: is ticked with no application chosen"
echo "with no application, Open with: stays unticked"

# Ticked again, the application is chosen by its path: the box is ticked with it.
e2e_click "$prefs" 28 274
e2e_until 5 "ticking Open with: asked for no application" e2e_more_windows "$shown"
# The chooser comes up with its name field taking the keys.
xdotool type --delay 20 "$recorder"
xdotool key Return
e2e_until 5 "the chosen application did not close the chooser" back
e2e_settled "$prefs"
e2e_screenshot open_with_ticked
[ "$(e2e_spot_sum "$prefs" 28 274)" != "$unticked" ] ||
    e2e_fail "Open with: is not ticked with Take Player chosen"

# OK keeps both in the default session.
e2e_click "$prefs" 500 426
e2e_until 5 "OK did not close the preferences" e2e_gone "$prefs"
stored() {
    python3 - "$XDG_CONFIG_HOME/com.kestrovasw.SonarelPro.plist" <<'PY'
import plistlib
import sys

with open(sys.argv[1], "rb") as f:
    archive = plistlib.loads(plistlib.load(f)["DefaultSession"])
objects = archive["$objects"]
session = objects[archive["$top"]["root"].data]
app = session.get("OpenWithApp")
app = objects[app.data] if isinstance(app, plistlib.UID) else app
sys.exit(0 if session.get("OpenFile") is True and app == "take-player" else 1)
PY
}
e2e_until 10 "the default session does not open recordings with Take Player" stored
echo "PASS"
