#!/usr/bin/env bash
# A scheduled session whose start is typed inside a daylight-saving gap, end to end: the
# machine's zone (UTC+0 that moved to UTC+1 ten minutes ago, so the hour after the change's
# wall-clock time never came) holds a session event, repeating daily, made through the
# calendar's script interface with its start typed in that missing hour, 60 s ahead by the
# offset before the change. The calendar file keeps the time typed (the following days repeat
# it), the calendar agent fires the alarm and the application records 10 s from that instant.
set -euo pipefail
now=$(date +%s)
change=$((now - 600))
# The change as a POSIX zone: on this day of the year (leap days not counted) at this UTC time,
# back three days later.
day() { python3 -c "import datetime as d, sys
t = d.datetime.fromtimestamp(int(sys.argv[1]), d.timezone.utc)
n = t.timetuple().tm_yday
leap = t.year % 4 == 0 and (t.year % 100 != 0 or t.year % 400 == 0)
print(n - (1 if leap and t.month > 2 else 0))" "$1"; }
export TZ="AAA0BBB-1,J$(day $change)/$(date -u -d "@$change" +%T),J$((($(day $change) + 2) % 365 + 1))/00:00:00"
source "$(dirname "$0")/lib.sh"
e2e_scheduling_home "$1" "$2"
recordings=$E2E_RECORDINGS
session=$(e2e_session_file)
calendar=$E2E_CALENDAR

start=$(($(date +%s) + 60))
[ "$(date -d "@$start" +%H%M%S)" != "$(TZ=UTC date -d "@$start" +%H%M%S)" ] ||
    e2e_fail "the zone has no gap here"
# Typed on the clock before the change (UTC), in the hour the change skipped.
e2e_schedule_event "$session" $start $((start + 10)) FREQ=DAILY UTC >/dev/null
wall=$(TZ=UTC date -d "@$start" +%Y%m%dT%H%M%S)
grep -q "^DTSTART:$wall" "$calendar" ||
    e2e_fail "the file does not keep the start typed ($wall): $(grep DTSTART "$calendar")"
echo "typed $(TZ=UTC date -d "@$start" +%T), due at $(date -d "@$start" +%T) after the change"

e2e_start_app
e2e_records_once_from "$start" 10 "$recordings"
echo PASS
