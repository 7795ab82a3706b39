#!/usr/bin/env bash
# A scheduled session whose event the user changes in the calendar after its alarm has armed the
# run, end to end: the session's event is made through the calendar's script interface to start
# 50 s ahead and last 10 s; the application starts, the calendar agent fires the alarm 30 s
# before the start and the application arms the run (pending); then the event is changed:
#   later      15 s later: recorded once, at the new time
#   earlier    8 s earlier: recorded once, at the new time
#   tomorrow   a day later: nothing recorded today, the run stays armed
#   past       to have begun 20 s ago and last 40 s: recorded from the refresh that follows to
#              the new end, and the user told what was not recorded
#   minutely   to repeat by the minute (twice), a rule the recorder cannot evaluate: told once,
#              nothing recorded at any time, not at the date of the rule the session had before
# The recording's start is read from the application's state, polled, within 2 s.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_scheduling_home "$1" "$2"
case=$3
recordings=$E2E_RECORDINGS
session=$(e2e_session_file)

start=$(($(date +%s) + 50))
uid=$(e2e_schedule_event "$session" $start $((start + 10)) FREQ=DAILY)
e2e_start_app
e2e_wait_state pending 45
echo "armed at $(date +%T) for $(date -d "@$start" +%T)"

# move START LENGTH RULE
move() {
    e2e_ical "changeevent {\"$uid\", \"$(e2e_date_text $1)\", \"$(e2e_date_text $(($1 + $2)))\", \"$3\"}" \
        >/dev/null
}
case $case in
later) new=$((start + 15)) && move $new 10 FREQ=DAILY ;;
earlier) new=$((start - 8)) && move $new 10 FREQ=DAILY ;;
tomorrow) new=$((start + 86400)) && move $new 10 FREQ=DAILY ;;
past) new=$(($(date +%s) - 20)) && move $new 40 FREQ=DAILY ;;
minutely) new= && move $start 10 "FREQ=MINUTELY;COUNT=2" ;;
*) e2e_fail "unknown case $case" ;;
esac
changed=$(date +%s.%N)
echo "event changed at $(date +%T)"

# Every start and end of a recording until the last moment one could begin (the new start, or
# the rule's second occurrence), and its end.
until=$((${new:-$start} + 14))
[ "$case" = minutely ] && until=$((start + 45)) # past the second alarm
[ "$case" = tomorrow ] && until=$((start + 14))
[ "$case" = past ] && until=$((new + 40))
mapfile -t began < <(e2e_recording_starts $until)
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

delivered() { e2e_delivered_once "$recordings" "$1"; }
since() { awk -v a="$1" -v b="$2" 'BEGIN { print a - b }'; }

[ ${#began[@]} -eq 1 ] || e2e_fail "${#began[@]} recordings began, not one"
if [ "$case" = past ]; then
    e2e_within "$(since "${began[0]}" "$changed")" 0 13 ||
        e2e_fail "recorded from $(date -d "@${began[0]}" +%T.%N), not at the refresh after the change"
    lost=$(grep -o "The first [0-9]* s of the scheduled recording were not recorded" \
        "$E2E_HOME/app.log" | awk '{ print $3 }')
    [ "$(echo "$lost" | wc -w)" -eq 1 ] || e2e_fail "the late start was told '$lost', not once"
    e2e_within "$(since "$lost" "$(since "${began[0]}" "$new")")" -2 2 ||
        e2e_fail "told $lost s lost, started $(since "${began[0]}" "$new") s late"
    delivered "$(since $((new + 40)) "${began[0]}")"
    echo PASS
    exit 0
fi
e2e_within "$(since "${began[0]}" "$new")" -2 2 ||
    e2e_fail "recorded from $(date -d "@${began[0]}" +%T.%N), not $(date -d "@$new" +%T)"
delivered 10
# The alarm of the moved event opens the file again: the armed run is moved, not queued behind
# itself.
! grep -E "has been queued|session is late" "$E2E_HOME/app.log" ||
    e2e_fail "the moved run was told queued or late"
echo PASS
