#!/usr/bin/env bash
# The panel that asks for a recording's name, on the test display and the test sound server's
# sine source, cancelled with Escape: the recording goes to the Desktop and a note in the log
# says where it is (nothing failed: no error). Then SIGTERM (as at logout) while the panel is up:
# the panel ends as its cancel button would, the recording goes where a cancelled panel leaves
# it, told the same way, and the application ends within 2 s.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
e2e_desktop

e2e_start_app
e2e_choose_source sonarel_sine AIFF
# kept_on_desktop NAME: the recording NAME is whole on the Desktop and a note says it is there.
kept_on_desktop() {
    local file=$HOME/Desktop/$1 duration
    [ -f "$file" ] || e2e_fail "no recording $1 on the Desktop"
    duration=$(e2e_duration "$file")
    echo "$1: $duration s"
    e2e_within "$duration" 2.5 4.0 || e2e_fail "duration $duration s"
    grep -qF "Recording Kept: No name was chosen for the recording. It is in $file." \
        "$E2E_HOME/app.log" || e2e_fail "the log does not say where $1 is"
}

# The default session asks for each recording's name when it stops.
e2e_record_for 3
panel=$(e2e_window "Save" 30)
e2e_settled "$panel"
xdotool windowactivate --sync "$panel" 2>/dev/null || true
e2e_focused "$panel"
xdotool key Escape
e2e_wait_state idle 30
kept_on_desktop "Sonarel Pro Recording.aifc"

e2e_record_for 3
e2e_window "Save" 30 >/dev/null
[ "$(e2e_tell "get state")" = saving ] || e2e_fail "the panel is up, but the state is not saving"

kill -TERM "$E2E_APP_PID"
ended=
for _ in $(seq 1 40); do
    kill -0 "$E2E_APP_PID" 2>/dev/null || { ended=yes; break; }
    sleep 0.05
done
[ -n "$ended" ] || e2e_fail "the application did not end within 2 s of SIGTERM"
status=0
wait "$E2E_APP_PID" || status=$?
echo "ended with status $status"
[ "$status" = 0 ] || e2e_fail "the application ended with status $status"

kept_on_desktop "Sonarel Pro Recording 1.aifc"
if grep -qF "The recording was not delivered." "$E2E_HOME/app.log"; then
    e2e_fail "a cancelled panel was logged as a failure"
fi
echo "PASS"
