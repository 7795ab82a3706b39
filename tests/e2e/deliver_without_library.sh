#!/usr/bin/env bash
# A session that delivers to the music library when the library's program is not installed, or
# is installed but ends at once without answering: the recorder knows soon that the library
# cannot come, reports that in the error log and keeps the recording on the Desktop within 5 s
# of the stop.
#   deliver_without_library.sh APP OSASCRIPT [absent|exits]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
e2e_desktop
case=${3:-absent}
# The recorder alone in its folder: no library program beside it, or one that ends at once.
mkdir -p "$E2E_HOME/alone"
cp "$E2E_APP" "$E2E_HOME/alone/sonarel-pro"
E2E_APP=$E2E_HOME/alone/sonarel-pro
why="iTunes could not be started."
if [ "$case" = exits ]; then
    printf '#!/bin/sh\nexit 1\n' >"$E2E_HOME/alone/sonarel-itunes"
    chmod +x "$E2E_HOME/alone/sonarel-itunes"
    why="iTunes ended before it answered."
fi

e2e_mp3_session session.SaveLocation=library session.SpecifyFileName=false

e2e_record_for 3
stopped=$(date +%s.%N)

# The library's program cannot start, so nothing is waited for: within 5 s of the stop the
# recording is kept and the error log says why, in the message a timed-out wait gives.
e2e_wait_state idle 5
kept=$(date +%s.%N)
echo "kept $(awk -v a="$stopped" -v b="$kept" 'BEGIN { print b - a }') s after the stop"
grep -qF "iTunes Needs Your Attention: iTunes did not become ready; the request was abandoned. $why" \
    "$E2E_HOME/app.log" || e2e_fail "the log does not say: $why"
saved=$(e2e_tell "get saved path")
echo "saved path: $saved"
[ "$saved" = "$HOME/Desktop/Sonarel Pro Recording.mp3" ] || e2e_fail "not kept on the Desktop"
duration=$(e2e_duration "$saved")
echo "ffprobe: $duration s"
e2e_within "$duration" 2.5 4.0 || e2e_fail "duration $duration s"
# The failure is reported: the error log has come forward.
xdotool search --onlyvisible --name "^Error Log$" >/dev/null || e2e_fail "the error log is not shown"
echo "PASS"
