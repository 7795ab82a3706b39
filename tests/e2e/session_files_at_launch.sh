#!/usr/bin/env bash
# Every launch refreshes the sessions and writes those that changed: a session file that still
# holds its session is left as it is (the same file, the same time, the same bytes), one whose
# session the program now stores otherwise is written, and so is one changed from outside.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
folder="$XDG_DATA_HOME/Sonarel Pro/Sessions"

# state FILE: the file's inode, modification time and the digest of its bytes.
state() { echo "$(stat -c '%i %Y.%y' "$1") $(sha256sum <"$1")"; }

e2e_start_app
e2e_stop_app
# Two session files as another program writes them (the default session, laid out by Python):
# the program stores the same sessions with the fields it fills in itself.
first=$(e2e_session_file Sonarel_1.snrl)
second=$(e2e_session_file Sonarel_2.snrl)
written_first=$(state "$first")
written_second=$(state "$second")

e2e_start_app
[ "$(e2e_tell "get state")" = idle ] || e2e_fail "the application is not idle"
e2e_stop_app
[ "$(state "$first")" != "$written_first" ] || e2e_fail "a session the program stores otherwise was not written"
[ "$(state "$second")" != "$written_second" ] || e2e_fail "the second session was not written"
for f in "$first" "$second"; do
    python3 -c 'import plistlib, sys; plistlib.load(open(sys.argv[1], "rb"))' "$f" ||
        e2e_fail "$f is no longer a property list"
done

# Launched again: nothing changed, nothing is written.
kept_first=$(state "$first")
kept_second=$(state "$second")
e2e_start_app
e2e_stop_app
[ "$(state "$first")" = "$kept_first" ] || e2e_fail "an unchanged session file was written at launch"
[ "$(state "$second")" = "$kept_second" ] || e2e_fail "an unchanged session file was written at launch"
echo "unchanged session files are left as they are"

# The second one changed from outside (its description): the next launch writes it as the
# program stores that session, and leaves the first alone.
python3 - "$second" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    archive = plistlib.load(f)
objects = archive["$objects"]
root = objects[archive["$top"]["root"].data]
objects.append("Changed outside")
root["Description"] = plistlib.UID(len(objects) - 1)
root.pop("Cookie", None)
with open(sys.argv[1], "wb") as f:
    plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)
PY
edited=$(state "$second")
e2e_start_app
e2e_stop_app
[ "$(state "$first")" = "$kept_first" ] || e2e_fail "the untouched session file was written"
[ "$(state "$second")" != "$edited" ] || e2e_fail "the session changed from outside was not written"
python3 - "$second" <<'PY' || e2e_fail "the written session lost its description"
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    archive = plistlib.load(f)
objects = archive["$objects"]
root = objects[archive["$top"]["root"].data]
assert objects[root["Description"].data] == "Changed outside", root["Description"]
assert "Cookie" in root
PY
echo "a changed session file is written, the others are left"
