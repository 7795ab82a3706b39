#!/usr/bin/env bash
# A scheduled recording, end to end: a session is scheduled from the sessions window (real X
# input), which starts the calendar program (its window of events comes forward) and the
# calendar agent and installs the agent as a login item; the session's event is moved, through the calendar's script interface, to start
# 60 s ahead and last 10 s; the application quits; the agent fires the event's alarm, which
# starts the application on the session file; it records the occurrence and delivers a 10 s
# file, then quits on SIGTERM.
# A third argument plays it on a user's machine that is less tidy:
#   fifo   a FIFO named like a calendar lies in the calendars folder: the agent and the
#          calendar program go on (the agent tells it in its log file) and the session records;
#   login  the agent that scheduling started is ended, and the agent is started again as a
#          login would start it, from its autostart entry's Exec line with a login's PATH.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
variant=${3:-plain}
export SONAREL_APP=/nonexistent
if [ "$variant" = fifo ]; then
    mkdir -p "$XDG_DATA_HOME/Calendars"
    mkfifo "$XDG_DATA_HOME/Calendars/Shared.ics"
fi
e2e_window_manager
e2e_tone

recordings="$HOME/Music/Sonarel Pro Recordings"
e2e_start_app # the first start stores the default session
e2e_stop_app
session=$(e2e_session_file)
# The sessions window opens at launch, as it does when it was open at the last quit.
python3 - "$XDG_CONFIG_HOME/com.kestrovasw.SonarelPro.plist" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    defaults = plistlib.load(f)
defaults["SRSessionsWindowVisible"] = True
with open(sys.argv[1], "wb") as f:
    plistlib.dump(defaults, f, fmt=plistlib.FMT_BINARY)
PY

QT_QPA_PLATFORM=xcb e2e_start_app
window=
for _ in $(seq 1 100); do
    window=$(xdotool search --onlyvisible --name '^Sessions$' 2>/dev/null | head -1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || e2e_fail "the sessions window did not open"
e2e_settled "$window"
unselected=$(e2e_window_sum "$window")
xdotool mousemove --window "$window" 170 107 click 1 # the session's row
row_selected() { [ "$(e2e_window_sum "$window")" != "$unselected" ]; }
e2e_until 3 "a click on the session's row selected nothing" row_selected
e2e_settled "$window"
xdotool mousemove --window "$window" 191 15 click 1 # the toolbar's Schedule
calendar="$XDG_DATA_HOME/Calendars/Sonarel Pro Recording Sessions.ics"
for _ in $(seq 1 300); do
    grep -q "BEGIN:VEVENT" "$calendar" 2>/dev/null && break
    sleep 0.1
done
grep -q "BEGIN:VEVENT" "$calendar" 2>/dev/null || e2e_fail "scheduling made no event"
# Scheduling brings the calendar's window of events forward.
for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name '^iCal - Sonarel Pro Recording Sessions$' >/dev/null 2>&1 &&
        break
    sleep 0.1
done
xdotool search --onlyvisible --name '^iCal - Sonarel Pro Recording Sessions$' >/dev/null 2>&1 ||
    e2e_fail "the calendar's window did not come forward"
entry="$XDG_CONFIG_HOME/autostart/sonarel-calendar-agent.desktop"
agent=$(dirname "$E2E_APP")/sonarel-calendar-agent
grep -qx "Exec=$agent" "$entry" || e2e_fail "no login item naming the agent by its path"

ical() { "$E2E_OSA" -e "tell application \"iCal\" to $1"; }
uid=$(ical "getuidwithpath \"$session\"" | sed 's/,.*//')
[ -n "$uid" ] || e2e_fail "the calendar knows no event of the session"
start=$(($(date +%s) + 60))
text() { LC_ALL=C date -d "@$1" '+%A, %B %d, %Y %I:%M:%S %p'; }
ical "changeevent {\"$uid\", \"$(text $start)\", \"$(text $((start + 10)))\", \"\"}" >/dev/null
e2e_stop_app
echo "event $uid moved to $(date -d "@$start" +%T), the application quit"

agent_pids() {
    local p
    for p in $(e2e_home_pids); do
        [ "$(readlink "/proc/$p/exe" 2>/dev/null)" = "$(realpath "$agent")" ] && echo "$p"
    done
    return 0
}
if [ "$variant" = login ]; then
    for p in $(agent_pids); do kill -TERM "$p"; done
    for _ in $(seq 1 50); do [ -z "$(agent_pids)" ] && break; sleep 0.1; done
    [ -z "$(agent_pids)" ] || e2e_fail "the agent did not end on SIGTERM"
    # A login's environment: the session's own variables, the system's PATH.
    login_env=(PATH=/usr/bin:/bin)
    for name in HOME LANG DISPLAY TMPDIR QT_QPA_PLATFORM PULSE_SERVER PULSE_RUNTIME_PATH \
        $(compgen -e | grep -E '^(XDG_|SONAREL_)'); do
        [ -n "${!name:-}" ] && login_env+=("$name=${!name}")
    done
    exec_line=$(sed -n 's/^Exec=//p' "$entry")
    env -i "${login_env[@]}" sh -c "exec $exec_line" >>"$E2E_HOME/agent.log" 2>&1 &
    login_agent=$!
    E2E_PIDS+=("$login_agent")
    for _ in $(seq 1 50); do [ -n "$(agent_pids)" ] && break; sleep 0.1; done
    kill -0 "$login_agent" 2>/dev/null || e2e_fail "the autostart entry's Exec line did not start the agent"
    [ -n "$(agent_pids)" ] || e2e_fail "no agent runs after the autostart entry's Exec line"
    echo "the agent runs from its autostart entry: $exec_line"
fi

file=
for _ in $(seq 1 1200); do
    file=$(find "$recordings" -type f 2>/dev/null | head -1)
    [ -n "$file" ] && [ "$(date +%s)" -gt $((start + 12)) ] && break
    sleep 0.1
done
[ -n "$file" ] || e2e_fail "no recording was delivered by $(date +%T)"
E2E_APP_PID=$(for p in $(e2e_home_pids); do
    [ "$(readlink "/proc/$p/exe")" = "$E2E_APP" ] && echo "$p"
done | head -1 || true)
[ -n "$E2E_APP_PID" ] || e2e_fail "the alarm's application is not running"
sleep 2 # the file is moved into place when it is complete; let a late writer show itself
d=$(e2e_duration "$file")
echo "delivered $(basename "$file"): $d s"
e2e_within "$d" 9.0 11.0 || e2e_fail "duration $d s, not 10 s"
if [ "$variant" = fifo ]; then
    [ "$(ical "checkready 1")" = true ] || e2e_fail "the calendar program does not answer"
    [ -n "$(agent_pids)" ] || e2e_fail "the agent is not running"
    grep -q "Shared.ics\" is not a regular file" "${XDG_STATE_HOME:-$HOME/.local/state}/sonarel/calendar.log" ||
        e2e_fail "the agent's log does not tell the FIFO"
fi
e2e_stop_app
echo PASS
