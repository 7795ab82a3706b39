#!/usr/bin/env bash
# A scheduled session whose event the user changes in the calendar after its alarm has armed the
# run, end to end: the session's event is made through the calendar's script interface to start
# 50 s ahead and last 10 s; the application starts, the calendar agent fires the alarm 30 s
# before the start and the application arms the run (pending); then the event is changed:
#   later      15 s later: recorded once, at the new time
#   earlier    8 s earlier (the watch polls every 10 s): recorded once, at the new time
#   tomorrow   a day later: nothing recorded today, the run stays armed
#   minutely   to repeat by the minute (twice), a rule the recorder cannot evaluate: told once,
#              nothing recorded at any time, not at the date of the rule the session had before
# The recording's start is read from the application's state, polled, within 2 s.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
case=$3
export SONAREL_APP=/nonexistent
e2e_tone

recordings="$HOME/Music/Sonarel Pro Recordings"
e2e_start_app # the first start stores the default session
e2e_stop_app
session=$(e2e_session_file)

ical() { "$E2E_OSA" -e "tell application \"iCal\" to $1"; }
text() { LC_ALL=C date -d "@$1" '+%A, %B %d, %Y %I:%M:%S %p'; }
now() { date +%s.%N; }
start=$(($(date +%s) + 50))
ical "createsonarelcalendar" >/dev/null
uid=$(ical "makeneweventextra {\"Morning\", \"Morning\", \"$session\", \"$(text $start)\", \
\"$(text $((start + 10)))\", {}, \"FREQ=DAILY\"}" | sed 's/,.*//')
[ -n "$uid" ] || e2e_fail "the calendar made no event"
# The session knows its event, as scheduling from the sessions window leaves it.
python3 - "$session" "$uid" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    archive = plistlib.load(f)
root = archive["$objects"][archive["$top"]["root"].data]
archive["$objects"].append(sys.argv[2])
root["EventID"] = plistlib.UID(len(archive["$objects"]) - 1)
with open(sys.argv[1], "wb") as f:
    plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)
PY
e2e_start_app
e2e_wait_state pending 45
echo "armed at $(date +%T) for $(date -d "@$start" +%T)"

move() { ical "changeevent {\"$uid\", \"$(text $1)\", \"$(text $(($1 + 10)))\", \"$2\"}" >/dev/null; }
case $case in
later) new=$((start + 15)) && move $new FREQ=DAILY ;;
earlier) new=$((start - 8)) && move $new FREQ=DAILY ;;
tomorrow) new=$((start + 86400)) && move $new FREQ=DAILY ;;
minutely) new= && move $start "FREQ=MINUTELY;COUNT=2" ;;
*) e2e_fail "unknown case $case" ;;
esac
echo "event changed at $(date +%T)"

# Every start and end of a recording until the last moment one could begin (the new start, or
# the rule's second occurrence), and its end.
until=$((${new:-$start} + 14))
[ "$case" = minutely ] && until=$((start + 45)) # past the second alarm
[ "$case" = tomorrow ] && until=$((start + 14))
began=() ended=() previous=pending
while [ "$(date +%s)" -le "$until" ] || [ "$previous" = recording ]; do
    state=$(e2e_tell "get state" 2>/dev/null) || state=
    if [ "$state" = recording ] && [ "$previous" != recording ]; then began+=("$(now)"); fi
    if [ "$state" != recording ] && [ "$previous" = recording ]; then ended+=("$(now)"); fi
    [ -n "$state" ] && previous=$state
    sleep 0.1
done
echo "recordings began at: ${began[*]:-none}"

if [ -z "$new" ] || [ "$case" = tomorrow ]; then
    [ ${#began[@]} -eq 0 ] || e2e_fail "recorded at $(date -d "@${began[0]}" +%T.%N)"
    sleep 2 # a file being delivered late would show itself
    [ -z "$(find "$recordings" -type f 2>/dev/null)" ] || e2e_fail "a recording was delivered"
    if [ "$case" = tomorrow ]; then
        [ "$(e2e_tell "get state")" = pending ] || e2e_fail "the run for tomorrow is not armed"
    else
        told=$(grep -ci "unsupported repeat rule" "$E2E_HOME/app.log" || true)
        [ "$told" -eq 1 ] || e2e_fail "the unsupported rule was told $told times, not once"
        grep -i "unsupported repeat rule" "$E2E_HOME/app.log" | grep -qF "$uid" ||
            e2e_fail "the message does not name the event"
        [ "$(e2e_tell "get state")" = idle ] || e2e_fail "the recorder is left armed"
    fi
    echo PASS
    exit 0
fi

[ ${#began[@]} -eq 1 ] || e2e_fail "${#began[@]} recordings began, not one"
e2e_within "$(awk -v a="${began[0]}" -v b="$new" 'BEGIN { print a - b }')" -2 2 ||
    e2e_fail "recorded from $(date -d "@${began[0]}" +%T.%N), not $(date -d "@$new" +%T)"
e2e_wait_state idle 30
file=
for _ in $(seq 1 100); do
    file=$(find "$recordings" -type f 2>/dev/null | head -1)
    [ -n "$file" ] && break
    sleep 0.1
done
[ -n "$file" ] || e2e_fail "no recording was delivered"
[ "$(find "$recordings" -type f | wc -l)" -eq 1 ] || e2e_fail "more than one recording"
d=$(e2e_duration "$file")
echo "delivered $(basename "$file"): $d s"
e2e_within "$d" 9.0 11.0 || e2e_fail "duration $d s, not 10 s"
echo PASS
