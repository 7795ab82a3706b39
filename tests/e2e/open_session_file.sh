#!/usr/bin/env bash
# A session file handed to the program is recorded: given to a start while the application does
# not run, that start records it; given to a second start while the application runs, the
# second start hands it over and ends, and the running application records it. Recorded from
# the test sound server's output (the session records what the computer plays).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
export SONAREL_APP=/nonexistent
e2e_tone

recordings="$HOME/Music/Sonarel Pro Recordings"
# record_one LABEL: waits for the recording of the handed-over session, stops it after 3 s and
# checks the delivered file.
record_one() {
    e2e_wait_state recording 30
    sleep 3 # the length of the recording
    e2e_tell "stop recording" >/dev/null
    e2e_wait_state idle 30
    local file
    file=$(find "$recordings" -type f -newer "$session" | sort | tail -1)
    [ -n "$file" ] || e2e_fail "$1: no recording in $recordings"
    local d
    d=$(e2e_duration "$file")
    echo "$1: $(basename "$file"), $d s"
    e2e_within "$d" 2.0 5.0 || e2e_fail "$1: duration $d s"
    touch "$session"
}

e2e_start_app # the first start stores the default session
e2e_stop_app
session=$(e2e_session_file)
sleep 1 # the recordings are told apart by being newer than the session file

e2e_start_app "$session"
record_one "started with the file"
e2e_stop_app

e2e_start_app
first=$E2E_APP_PID
timeout 20 "$E2E_APP" "$session" >>"$E2E_HOME/second.log" 2>&1 ||
    e2e_fail "the second start did not hand the file over and end"
kill -0 "$first" 2>/dev/null || e2e_fail "the running application ended"
record_one "handed to the running application"
e2e_stop_app
echo PASS
