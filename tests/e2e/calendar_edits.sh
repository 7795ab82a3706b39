#!/usr/bin/env bash
# A scheduled session whose event another program (or the user in a text editor) rewrites in the
# calendar file, keeping its SEQUENCE, end to end: the session's event is made through the
# calendar's script interface to start 50 s ahead; the application starts, the calendar agent
# fires the alarm 30 s before the start and the application arms the run (pending); then the
# event's DTSTART and DTEND lines are rewritten in the file, nothing else:
#   later      15 s later, 10 s long: recorded once, at the new time, for 10 s
#   earlier    10 s earlier, 10 s long: recorded once, at the new time, for 10 s
#   shorter    40 s long, its end moved to 15 s after its start once the recording runs: a
#              recording of 15 s
# The recording's start is read from the application's state, polled, within 2 s.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_scheduling_home "$1" "$2"
case=$3
recordings=$E2E_RECORDINGS
session=$(e2e_session_file)
calendar=$E2E_CALENDAR

start=$(($(date +%s) + 50))
length=10
[ "$case" = shorter ] && length=40
uid=$(e2e_schedule_event "$session" $start $((start + length)) FREQ=DAILY)
e2e_start_app
e2e_wait_state pending 45
echo "armed at $(date +%T) for $(date -d "@$start" +%T)"

# edit START END: the event's start and end lines rewritten in place, as an editor writes them;
# its SEQUENCE (and every other line) stays.
edit() {
    python3 - "$calendar" "$uid" "$(date -d "@$1" +%Y%m%dT%H%M%S)" \
        "$(date -d "@$2" +%Y%m%dT%H%M%S)" <<'PY'
import re, sys
path, uid, start, end = sys.argv[1:]
with open(path, newline="") as f:
    text = f.read()
events = text.split("BEGIN:VEVENT")
mine = [i for i, e in enumerate(events) if re.search(r"^UID:%s\r?$" % re.escape(uid), e, re.M)]
assert len(mine) == 1, "the event is not in the file once"
event = events[mine[0]]
sequence = re.findall(r"^SEQUENCE:.*$", event, re.M)
event = re.sub(r"^DTSTART([;:][^\r\n]*?)?:\d{8}T\d{6}", "DTSTART:" + start, event, flags=re.M)
event = re.sub(r"^DTEND([;:][^\r\n]*?)?:\d{8}T\d{6}", "DTEND:" + end, event, flags=re.M)
assert re.findall(r"^SEQUENCE:.*$", event, re.M) == sequence
events[mine[0]] = event
with open(path, "w", newline="") as f:
    f.write("BEGIN:VEVENT".join(events))
PY
}
since() { awk -v a="$1" -v b="$2" 'BEGIN { print a - b }'; }

case $case in
later) new=$((start + 15)) && edit $new $((new + 10)) ;;
earlier) new=$((start - 10)) && edit $new $((new + 10)) ;;
shorter)
    new=$start
    e2e_wait_state recording 60
    edit $start $((start + 15))
    length=15
    ;;
*) e2e_fail "unknown case $case" ;;
esac
echo "event edited at $(date +%T), SEQUENCE kept"
[ "$case" = shorter ] || length=10

mapfile -t began < <(e2e_recording_starts $((new + 14)) \
    "$([ "$case" = shorter ] && echo recording || echo pending)")
[ "$case" = shorter ] && began=("$start") # it had begun before the edit
echo "recordings began at: ${began[*]:-none}"
[ ${#began[@]} -eq 1 ] || e2e_fail "${#began[@]} recordings began, not one"
e2e_within "$(since "${began[0]}" "$new")" -2 2 ||
    e2e_fail "recorded from $(date -d "@${began[0]}" +%T.%N), not $(date -d "@$new" +%T)"

e2e_delivered_once "$recordings" $length
! grep -E "has been queued|session is late" "$E2E_HOME/app.log" ||
    e2e_fail "the edited run was told queued or late"
echo PASS
