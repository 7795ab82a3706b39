#!/usr/bin/env bash
# Two scheduled sessions at the same time, end to end: their events are made through the
# calendar's script interface to start 45 s ahead and last 10 s; the application starts, the
# calendar agent fires both alarms. One session records and is delivered; the user is told of the
# overlap once, however often the sessions are refreshed, and the other session, whose time has
# passed by its turn, is not started only to stop with nothing recorded.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_scheduling_home "$1" "$2"
recordings=$E2E_RECORDINGS
first=$(e2e_session_file Sonarel_1.snrl)
second=$(e2e_session_file Sonarel_2.snrl)
start=$(($(date +%s) + 45))
e2e_schedule_event "$first" $start $((start + 10)) >/dev/null
e2e_schedule_event "$second" $start $((start + 10)) >/dev/null
e2e_start_app
e2e_wait_state pending 45
echo "armed at $(date +%T) for $(date -d "@$start" +%T)"

mapfile -t began < <(e2e_recording_starts $((start + 14)))
echo "recordings began at: ${began[*]:-none}"
[ ${#began[@]} -eq 1 ] || e2e_fail "${#began[@]} recordings began, not one"
e2e_wait_state idle 30
sleep 3 # the second session's turn comes once the first is delivered
e2e_wait_state idle 30
files=$(find "$recordings" -type f 2>/dev/null | wc -l)
[ "$files" -eq 1 ] || e2e_fail "$files recordings delivered, not one"
d=$(e2e_duration "$(find "$recordings" -type f | head -1)")
e2e_within "$d" 9.0 11.0 || e2e_fail "duration $d s, not 10 s"

told=$(grep -c "Overlapping Sessions" "$E2E_HOME/app.log" || true)
[ "$told" -eq 1 ] || e2e_fail "the overlap was told $told times, not once"
if grep -q "Recording is too short" "$E2E_HOME/app.log"; then
    e2e_fail "the session that could not record is reported as a recording too short"
fi
echo PASS
