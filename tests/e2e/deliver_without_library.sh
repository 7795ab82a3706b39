#!/usr/bin/env bash
# A session that delivers to the music library when the library's program is not installed:
# the recorder shows that it waits for the library at once, gives up after its bounded wait,
# reports the failure in the error log and keeps the recording on the Desktop.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
e2e_desktop
# The recorder alone in its folder: no library program beside it.
mkdir -p "$E2E_HOME/alone"
cp "$E2E_APP" "$E2E_HOME/alone/sonarel-pro"
E2E_APP=$E2E_HOME/alone/sonarel-pro

e2e_mp3_session session.SaveLocation=library session.SpecifyFileName=false

e2e_record_for 3
stopped=$(date +%s.%N)

# The wait for the library begins at once, and the application keeps answering meanwhile.
waiting=
for _ in $(seq 1 100); do
    if grep -q "iTunes Needs Your Attention" "$E2E_HOME/app.log"; then
        waiting=$(date +%s.%N)
        break
    fi
    sleep 0.01
done
[ -n "$waiting" ] || e2e_fail "no wait for the library within 1 s of the stop"
echo "waiting for the library after $(awk -v a="$stopped" -v b="$waiting" 'BEGIN { print b - a }') s"
state=$(e2e_tell "get state")
[ "$state" = saving ] || e2e_fail "state while waiting is '$state', not saving"

e2e_wait_state idle 90
saved=$(e2e_tell "get saved path")
echo "saved path: $saved"
[ "$saved" = "$HOME/Desktop/Sonarel Pro Recording.mp3" ] || e2e_fail "not kept on the Desktop"
duration=$(e2e_duration "$saved")
echo "ffprobe: $duration s"
e2e_within "$duration" 2.5 4.0 || e2e_fail "duration $duration s"
# The failure is reported: the error log has come forward.
xdotool search --onlyvisible --name "^Error Log$" >/dev/null || e2e_fail "the error log is not shown"
echo "PASS"
