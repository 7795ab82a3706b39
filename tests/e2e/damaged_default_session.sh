#!/usr/bin/env bash
# A "DefaultSession" in the settings file that gives no session at all (garbage bytes, a text,
# empty data, another format version, a file format that is a number): the application tells
# it once in its error log, stores a new session in its place, and what the user chooses next
# (the source and the format) is kept by the next start, which has nothing to tell.
#   damaged_default_session.sh APP OSASCRIPT KIND    KIND garbage, text, empty, version, format
set -euo pipefail
source "$(dirname "$0")/lib.sh"
[ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }
e2e_home "$1" "$2"
kind=$3
export QT_QPA_PLATFORM=offscreen SONAREL_APP=/nonexistent
unset SONAREL_AUDIO_BACKEND
settings=$XDG_CONFIG_HOME/com.kestrovasw.SonarelPro.plist

e2e_start_app
e2e_stop_app
python3 - "$settings" "$kind" <<'PY'
import plistlib
import sys

path, kind = sys.argv[1], sys.argv[2]
with open(path, "rb") as f:
    defaults = plistlib.load(f)
archive = plistlib.loads(defaults["DefaultSession"])
session = archive["$objects"][archive["$top"]["root"].data]
if kind == "garbage":
    damaged = bytes(range(256)) * 4
elif kind == "text":
    damaged = "my session"
elif kind == "empty":
    damaged = b""
elif kind == "version":
    session["FormatVersion"] = 10**9
    damaged = plistlib.dumps(archive, fmt=plistlib.FMT_BINARY)
elif kind == "format":
    session["FileFormat"] = 3
    damaged = plistlib.dumps(archive, fmt=plistlib.FMT_BINARY)
else:
    sys.exit("unknown kind " + kind)
defaults["DefaultSession"] = damaged
with open(path, "wb") as f:
    plistlib.dump(defaults, f, fmt=plistlib.FMT_BINARY)
PY
mv "$E2E_HOME/app.log" "$E2E_HOME/first.log.txt"

e2e_start_app
told=$(grep -c 'Setting Reset: The setting "DefaultSession" could not be read' \
    "$E2E_HOME/app.log" || true)
[ "$told" = 1 ] || e2e_fail "the damaged default session was told $told times, not once"
grep 'Setting Reset: The setting "DefaultSession"' "$E2E_HOME/app.log"
# Written back: the settings file holds a session archive again.
python3 - "$settings" <<'PY' || e2e_fail "the settings file holds no readable default session"
import plistlib
import sys

with open(sys.argv[1], "rb") as f:
    defaults = plistlib.load(f)
archive = plistlib.loads(defaults["DefaultSession"])
session = archive["$objects"][archive["$top"]["root"].data]
assert session["FormatVersion"] == 1
assert archive["$objects"][session["FileFormat"].data] == "aiff"
PY
[ "$(e2e_tell "get current format")" = AIFF ] || e2e_fail "the rebuilt session is not a new one"

# The user's next choices: MP3 from the test's input.
e2e_choose_source sonarel_sine MP3
e2e_stop_app
mv "$E2E_HOME/app.log" "$E2E_HOME/second.log.txt"

e2e_start_app
source=$(e2e_tell "get unique id of current source")
format=$(e2e_tell "get current format")
echo "source: $source, format: $format"
[ "$source" = sonarel_sine ] || e2e_fail "the chosen source became '$source'"
[ "$format" = MP3 ] || e2e_fail "the chosen format became '$format'"
if grep -q "Setting Reset" "$E2E_HOME/app.log"; then
    e2e_fail "the next start told the default session again"
fi
echo PASS
