#!/usr/bin/env bash
# A session that delivers to the music library, on the real sound server: the recorder starts
# the library's program, which copies the recording into the library folder of the user's
# music folder and lists it in the library file and the session's playlist; the history's
# entry of the track then opens the file with the desktop's default player.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
e2e_desktop
e2e_default_player

# A first start stores the default session; the session then saves to the library by itself.
e2e_mp3_session SRHistoryVisible=true session.SaveLocation=library "session.Playlist=Sonarel Shows" \
    session.SpecifyFileName=false session.AddToPlayList=true

e2e_record_for 3
e2e_wait_state idle 60

media=$HOME/Music/iTunes/iTunes\ Media
saved=$(e2e_tell "get saved path")
echo "saved path: $saved"
case $saved in "$media/"*.mp3) ;; *) e2e_fail "the newest history entry is not in $media" ;; esac
[ -f "$saved" ] || e2e_fail "no file at $saved"
duration=$(e2e_duration "$saved")
echo "ffprobe: $duration s"
e2e_within "$duration" 2.5 4.0 || e2e_fail "duration $duration s"
# The library keeps its own copy: the recorder's copy is gone, nothing is left twice.
left=$(find "$HOME" -name "*.mp3" ! -path "$media/*")
[ -z "$left" ] || e2e_fail "the recording was left outside the library too: $left"

# The library file lists the track, in the library and in the session's playlist.
e2e_library_lists "$saved" "Sonarel Shows"

# A double click on the entry's icon in the history window (rows of 40 points, the icon first)
# opens the track: the library plays its file with the default player.
window=$(xdotool search --sync --onlyvisible --name "^History$" | head -1)
xdotool mousemove --sync --window "$window" 20 20 click --repeat 2 --delay 80 1
for _ in $(seq 1 100); do
    [ -s "$E2E_HOME/played" ] && break
    sleep 0.1
done
[ "$(cat "$E2E_HOME/played" 2>/dev/null)" = "$saved" ] ||
    e2e_fail "the player was asked to open '$(cat "$E2E_HOME/played" 2>/dev/null)', not $saved"
echo "PASS"
