#!/usr/bin/env bash
# A scheduled session whose calendar file another program left unclean, end to end: the
# session's event, repeating daily, is made through the calendar's script interface to start
# 60 s ahead and last 10 s, then the file is rewritten:
#   byte     the event's summary holds a Latin-1 byte, which is not UTF-8 text
#   crowded  100,000 further events follow it, beyond the events and the bytes a calendar file
#            is read for
# The application and the calendar agent start; the agent fires the alarm, the application
# records 10 s from the event's start, and the calendar log tells what was not read as it stood.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_scheduling_home "$1" "$2"
session=$(e2e_session_file)
start=$(($(date +%s) + 60))
uid=$(e2e_schedule_event "$session" $start $((start + 10)) FREQ=DAILY)
python3 - "$E2E_CALENDAR" "$uid" "$3" <<'PY'
import re, sys
path, uid, case = sys.argv[1:]
with open(path, "rb") as f:
    text = f.read()
assert re.search(rb"^UID:%s\r?$" % re.escape(uid.encode()), text, re.M)
if case == "byte":
    text, n = re.subn(rb"^SUMMARY:", b"SUMMARY:Caf\xe9 ", text, count=1, flags=re.M)
    assert n == 1
else:
    others = b"".join(b"BEGIN:VEVENT\r\nUID:OTHER-%d\r\nSUMMARY:%s\r\n"
                      b"DTSTART:20200101T100000\r\nDTEND:20200101T110000\r\nEND:VEVENT\r\n"
                      % (n, b"x" * 40) for n in range(100000))
    end = text.rindex(b"END:VCALENDAR")
    text = text[:end] + others + text[end:]
with open(path, "wb") as f:
    f.write(text)
PY
echo "calendar file of $(stat -c %s "$E2E_CALENDAR") bytes"

e2e_start_app
e2e_records_once_from "$start" 10 "$E2E_RECORDINGS"
log="${XDG_STATE_HOME:-$HOME/.local/state}/sonarel/calendar.log"
case $3 in
byte) told="The event $uid holds bytes that are not UTF-8 text" ;;
*) told="holds more than 10000 events: only the first 10000 were read" ;;
esac
grep -qF "$told" "$log" || e2e_fail "the calendar log does not tell: $told"
echo PASS
