#!/usr/bin/env bash
# A damaged session file in the sessions folder, one far too large to be a session (100 MB) and
# a damaged settings file at launch: the application starts and answers scripts, the session
# files are moved aside as NAME.damaged, the settings' damaged copy is kept, the log says so for
# each, once, and the error log comes forward. The next launch finds nothing more to report.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
command -v xdotool >/dev/null 2>&1 || { echo "no xdotool"; exit 77; }
export SONAREL_AUDIO_BACKEND=fake QT_QPA_PLATFORM=xcb
# A script sent while the application starts must not start a copy of its own.
export SONAREL_APP=/nonexistent
e2e_window_manager

settings=$XDG_CONFIG_HOME/com.kestrovasw.SonarelPro.plist
sessions=$XDG_DATA_HOME/Sonarel\ Pro/Sessions
session=$sessions/Sonarel_5.snrl
mkdir -p "$sessions"
# A binary property list cut short, as a crash while writing would leave it.
printf 'bplist00\xd1\x01\x02' >"$settings"
# A file with the session file's codes whose archive is cut short.
printf 'bplist00\xd2\x01\x02\x03\x04Ugarbage' >"$session"
python3 - "$session" <<'PY'
import os
import sys

info = b"sNsFsNcr" + bytes(24)
os.setxattr(sys.argv[1], "user.com.apple.FinderInfo", info)
PY
big=$sessions/Sonarel_6.snrl
printf 'bplist00' >"$big"
truncate -s 100M "$big" # sparse: nothing of it is written
python3 -c 'import os, sys; os.setxattr(sys.argv[1], "user.com.apple.FinderInfo", b"sNsFsNcr" + bytes(24))' \
    "$big"
cp "$settings" "$E2E_HOME/settings.original"
cp "$session" "$E2E_HOME/session.original"

e2e_start_app
state=$(e2e_tell "get state")
[ "$state" = idle ] || e2e_fail "state is '$state', not idle"

# The session file is set aside as it was; the settings' damaged copy is kept as it was. The
# file is moved before the log can say where it went: the log line is waited for.
for _ in $(seq 1 100); do
    grep -qF "It was moved to $session.damaged." "$E2E_HOME/app.log" &&
        grep -qF "It was moved to $big.damaged." "$E2E_HOME/app.log" && break
    sleep 0.1
done
[ -e "$session.damaged" ] || e2e_fail "the damaged session file was not moved aside"
[ ! -e "$session" ] || e2e_fail "the damaged session file is still in place"
cmp -s "$session.damaged" "$E2E_HOME/session.original" || e2e_fail "the session file's copy differs"
[ -e "$settings.damaged" ] || e2e_fail "no damaged copy of the settings"
cmp -s "$settings.damaged" "$E2E_HOME/settings.original" || e2e_fail "the settings' copy differs"
python3 -c 'import plistlib,sys; plistlib.load(open(sys.argv[1],"rb"))' "$settings" ||
    e2e_fail "the new settings file is no property list"

# The log names both files and what became of them; the error log has come forward.
grep -qF "Damaged Session File: The session file $session cannot be read: " "$E2E_HOME/app.log" ||
    e2e_fail "the log does not name the damaged session file"
grep -qF "It was moved to $session.damaged." "$E2E_HOME/app.log" ||
    e2e_fail "the log does not say where the session file went"
told=$(grep -cF "Damaged Session File: The session file $session cannot be read: " "$E2E_HOME/app.log")
[ "$told" = 1 ] || e2e_fail "the damaged session file was told $told times, not once"
grep -qF "Damaged Session File: The session file $big cannot be read: " "$E2E_HOME/app.log" ||
    e2e_fail "the log does not name the session file that is too large"
[ -e "$big.damaged" ] && [ ! -e "$big" ] || e2e_fail "the too large session file was not set aside"
grep -qF "The settings file $settings is damaged" "$E2E_HOME/app.log" ||
    e2e_fail "the log does not name the damaged settings file"
for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name "^Error Log$" >/dev/null 2>&1 && break
    sleep 0.1
done
xdotool search --onlyvisible --name "^Error Log$" >/dev/null || e2e_fail "the error log is not shown"

# Quit and start again: nothing is damaged any more, nothing is reported.
kill -TERM "$E2E_APP_PID"
for _ in $(seq 1 100); do kill -0 "$E2E_APP_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$E2E_APP_PID" 2>/dev/null && e2e_fail "the application did not quit"
mv "$E2E_HOME/app.log" "$E2E_HOME/first.log.txt"
e2e_start_app
state=$(e2e_tell "get state")
[ "$state" = idle ] || e2e_fail "state after the second launch is '$state', not idle"
if grep -qE "Damaged Session File|is damaged" "$E2E_HOME/app.log"; then
    e2e_fail "the second launch reports a damaged file again"
fi
[ -e "$session.damaged" ] && [ ! -e "$session.damaged.damaged" ] && [ ! -e "$session.2.damaged" ] ||
    e2e_fail "the set-aside copy was touched again"
echo "PASS"
