#!/usr/bin/env bash
# SIGTERM (as at logout) while the panel that asks for a recording's name is up, on the test
# display and the test sound server's sine source: the panel ends as its cancel button would,
# the recording goes where a cancelled panel leaves it (the Desktop, and the error log says so),
# and the application ends within 2 s.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
e2e_desktop

e2e_start_app
e2e_choose_source sonarel_sine AIFF
# The default session asks for each recording's name when it stops.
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

file=$(find "$HOME/Desktop" -name 'Sonarel Pro Recording*' | head -1)
[ -n "$file" ] || e2e_fail "no recording on the Desktop"
duration=$(e2e_duration "$file")
echo "$(basename "$file"): $duration s"
e2e_within "$duration" 2.5 4.0 || e2e_fail "duration $duration s"
grep -qF "The recording was not delivered.: $file" "$E2E_HOME/app.log" ||
    e2e_fail "the log does not say where the recording is"
echo "PASS"
