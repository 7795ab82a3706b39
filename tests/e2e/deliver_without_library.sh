#!/usr/bin/env bash
# A session that delivers to the music library when the library's program is not installed:
# the recorder knows at once that the library cannot come, reports that in the error log and
# keeps the recording on the Desktop within 5 s of the stop.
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

# The library's program cannot start, so nothing is waited for: within 5 s of the stop the
# recording is kept and the error log says why, in the message a timed-out wait gives.
e2e_wait_state idle 5
kept=$(date +%s.%N)
echo "kept $(awk -v a="$stopped" -v b="$kept" 'BEGIN { print b - a }') s after the stop"
grep -qF "iTunes Needs Your Attention: iTunes did not become ready; the request was abandoned. iTunes could not be started." \
    "$E2E_HOME/app.log" || e2e_fail "the log does not say that the library could not be started"
saved=$(e2e_tell "get saved path")
echo "saved path: $saved"
[ "$saved" = "$HOME/Desktop/Sonarel Pro Recording.mp3" ] || e2e_fail "not kept on the Desktop"
duration=$(e2e_duration "$saved")
echo "ffprobe: $duration s"
e2e_within "$duration" 2.5 4.0 || e2e_fail "duration $duration s"
# The failure is reported: the error log has come forward.
xdotool search --onlyvisible --name "^Error Log$" >/dev/null || e2e_fail "the error log is not shown"
echo "PASS"
