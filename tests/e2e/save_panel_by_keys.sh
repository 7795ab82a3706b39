#!/usr/bin/env bash
# The panel that asks for a recording's name, on the test display and the test sound server's
# sine source, taken with Return as it opens: it starts in the recordings folder with the name
# the session gives its recordings filled in, so Return alone saves the recording there, whole.
# A second recording is offered a name of its own and keeps the first.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
E2E_SHOTS=${3:-}
e2e_desktop

e2e_start_app
e2e_choose_source sonarel_sine AIFF
folder=$HOME/Music/Sonarel\ Pro\ Recordings
# saved COUNT: COUNT recordings are in the recordings folder.
saved() { [ "$(find "$folder" -maxdepth 1 -name '*.aifc' 2>/dev/null | wc -l)" -eq "$1" ]; }

for take in 1 2; do
    # The default session asks for each recording's name when it stops.
    e2e_record_for 3
    panel=$(e2e_window "Save" 30)
    e2e_settled "$panel"
    xdotool windowactivate --sync "$panel" 2>/dev/null || true
    e2e_focused "$panel"
    e2e_screenshot "save_panel_$take"
    xdotool key Return
    e2e_until 10 "Return did not save recording $take under the name offered" saved "$take"
    e2e_wait_state idle 30
done
while IFS= read -r file; do
    duration=$(e2e_duration "$file")
    echo "$(basename "$file"): $duration s"
    e2e_within "$duration" 2.5 4.0 || e2e_fail "$(basename "$file") lasts $duration s"
done < <(find "$folder" -maxdepth 1 -name '*.aifc')
if grep -qE "Recording Kept|not delivered" "$E2E_HOME/app.log"; then
    e2e_fail "a named recording was kept elsewhere: $(grep -E 'Recording Kept|not delivered' "$E2E_HOME/app.log")"
fi
echo "PASS"
