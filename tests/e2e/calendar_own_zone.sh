#!/usr/bin/env bash
# A scheduled session whose event is written in a zone that only the calendar file itself
# defines (a VTIMEZONE named as other calendar programs name it, "W. Europe Standard Time", with
# the rules of Central Europe), while the machine's own zone is another one (America/New_York,
# whose daylight-saving dates differ), end to end: the session's event, repeating daily, is made
# through the calendar's script interface to start 60 s ahead and last 10 s, and is then
# rewritten in the file with its start and end on that zone's wall clock; the application and
# the calendar agent start; the agent fires the alarm 30 s before the event's instant and the
# application records 10 s from that instant.
set -euo pipefail
export TZ=America/New_York
source "$(dirname "$0")/lib.sh"
e2e_scheduling_home "$1" "$2"
recordings=$E2E_RECORDINGS
session=$(e2e_session_file)
calendar=$E2E_CALENDAR

start=$(($(date +%s) + 60))
uid=$(e2e_schedule_event "$session" $start $((start + 10)) FREQ=DAILY)
wall() { TZ=Europe/Berlin date -d "@$1" +%Y%m%dT%H%M%S; }
python3 - "$calendar" "$uid" "$(wall $start)" "$(wall $((start + 10)))" <<'PY'
import re, sys
path, uid, start, end = sys.argv[1:]
zone = ("BEGIN:VTIMEZONE\r\nTZID:W. Europe Standard Time\r\n"
        "BEGIN:STANDARD\r\nDTSTART:16010101T030000\r\nTZOFFSETFROM:+0200\r\n"
        "TZOFFSETTO:+0100\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:16010101T020000\r\nTZOFFSETFROM:+0100\r\n"
        "TZOFFSETTO:+0200\r\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3\r\nEND:DAYLIGHT\r\n"
        "END:VTIMEZONE\r\n")
with open(path, newline="") as f:
    text = f.read()
head, sep, rest = text.partition("BEGIN:VEVENT")
assert sep and re.search(r"^UID:%s\r?$" % re.escape(uid), rest, re.M)
tzid = ";TZID=W. Europe Standard Time:"
rest = re.sub(r"^DTSTART[^\r\n]*?:\d{8}T\d{6}", "DTSTART" + tzid + start, rest, count=1,
              flags=re.M)
rest = re.sub(r"^DTEND[^\r\n]*?:\d{8}T\d{6}", "DTEND" + tzid + end, rest, count=1, flags=re.M)
with open(path, "w", newline="") as f:
    f.write(head + zone + sep + rest)
PY
grep -q "DTSTART;TZID=W. Europe Standard Time:$(wall $start)" "$calendar" ||
    e2e_fail "the event was not rewritten in its own zone"
echo "event at $(date -d "@$start" +%T) here, $(wall $start) on its own zone's clock"

e2e_start_app
e2e_records_once_from "$start" 10 "$recordings"
echo PASS
