#!/usr/bin/env bash
# Every launch refreshes the sessions and writes only those whose session changed: a session
# file that holds its session is left as it is (the same file, the same time, the same bytes),
# also at the first launch that reads files another program laid out (a restored backup, a
# synced folder), and also when it was changed from outside, which the launch reads as it is.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
# A script sent while the application starts must not start a copy of its own.
export SONAREL_APP=/nonexistent
folder="$XDG_DATA_HOME/Sonarel Pro/Sessions"

# state FILE: the file's inode, modification time and the digest of its bytes.
state() { echo "$(stat -c '%i %Y.%y' "$1") $(sha256sum <"$1")"; }
# with_id FILE ID: the session in the file carries that ID, as a saved session does.
with_id() {
    python3 - "$1" "$2" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    archive = plistlib.load(f)
archive["$objects"][archive["$top"]["root"].data]["SessionID"] = int(sys.argv[2])
with open(sys.argv[1], "wb") as f:
    plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)
PY
}
# coded FILE: the file has the session file's codes.
coded() {
    python3 -c 'import os, sys
sys.exit(os.getxattr(sys.argv[1], "user.com.apple.FinderInfo")[:8] != b"sNsFsNcr")' "$1" \
        2>/dev/null
}
# uncode FILE: the file loses its codes, as a copy without its attributes does (its inode,
# time and bytes stay).
uncode() {
    python3 -c 'import os, sys; os.removexattr(sys.argv[1], "user.com.apple.FinderInfo")' "$1" \
        2>/dev/null || true
}
# launch: starts the application with both files without their codes, waits until it has read
# them (a session file read without its codes gets them back), and ends it.
launch() {
    uncode "$first"
    uncode "$second"
    e2e_start_app
    local _ start=$SECONDS
    for _ in $(seq 1 300); do
        coded "$first" && coded "$second" && break
        sleep 0.1
    done
    coded "$first" && coded "$second" || e2e_fail "the session files were not read"
    echo "the session files were read $((SECONDS - start)) s after the first answer"
    [ "$(e2e_tell "get state")" = idle ] || e2e_fail "the application is not idle"
    e2e_stop_app
}

e2e_start_app
e2e_stop_app
# Two session files as another program writes them (the default session, laid out by Python,
# without their codes): the first launch that reads them writes neither.
first=$(e2e_session_file Sonarel_1.snrl)
second=$(e2e_session_file Sonarel_2.snrl)
with_id "$first" 1
with_id "$second" 2
written_first=$(state "$first")
written_second=$(state "$second")

launch
[ "$(state "$first")" = "$written_first" ] || e2e_fail "the first launch wrote a session file again"
[ "$(state "$second")" = "$written_second" ] || e2e_fail "the first launch wrote the second file"
if grep -q "Damaged Session File" "$E2E_HOME/app.log"; then
    e2e_fail "a session file was taken for a damaged one"
fi

# Launched again: nothing changed, nothing is written.
kept_first=$(state "$first")
kept_second=$(state "$second")
launch
[ "$(state "$first")" = "$kept_first" ] || e2e_fail "an unchanged session file was written at launch"
[ "$(state "$second")" = "$kept_second" ] || e2e_fail "an unchanged session file was written at launch"
echo "unchanged session files are left as they are"

# The second one changed from outside (its description): the next launch reads it as it is and
# leaves both alone.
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
launch
[ "$(state "$first")" = "$kept_first" ] || e2e_fail "the untouched session file was written"
[ "$(state "$second")" = "$edited" ] || e2e_fail "the session changed from outside was written"
if grep -q "Damaged Session File" "$E2E_HOME/app.log"; then
    e2e_fail "the session changed from outside was taken for a damaged one"
fi
echo "a session file changed from outside is read as it is and left"
