#!/usr/bin/env bash
# An error of the start-up that comes before the error log exists reaches it: in a home whose
# temporary-recordings folder cannot be made (a file stands in its place),
# "Unable to Create Directory" is said at launch, and the error log comes forward with it
# (a sound home brings nothing forward); the console keeps its copy.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
# Without a sound server the system-audio source is missing, which the error log tells at
# every launch: the sound home would not be quiet.
[ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }
e2e_home "$1" "$2"
command -v xdotool >/dev/null 2>&1 || { echo "no xdotool"; exit 77; }
export SONAREL_AUDIO_BACKEND=fake QT_QPA_PLATFORM=xcb
e2e_window_manager

# error_log_shown SECONDS: the error log is on the display within the time.
error_log_shown() {
    local _
    for _ in $(seq 1 $(($1 * 10))); do
        xdotool search --all --onlyvisible --pid "$E2E_APP_PID" --name "^Error Log$" >/dev/null 2>&1 &&
            return 0
        sleep 0.1
    done
    return 1
}

# A sound home first: the launch says nothing the error log would show.
e2e_start_app
error_log_shown 2 && e2e_fail "the error log came forward in a sound home"
e2e_stop_app
mv "$E2E_HOME/app.log" "$E2E_HOME/sound.log.txt"

temporary=${XDG_CACHE_HOME:-$HOME/.cache}/com.kestrovasw.SonarelPro/Temporary\ Items
rm -rf "$temporary"
echo "not a folder" >"$temporary"
e2e_start_app
error_log_shown 10 || e2e_fail "the error log did not come forward"
grep -q "Unable to Create Directory: " "$E2E_HOME/app.log" ||
    e2e_fail "the console has no \"Unable to Create Directory\""
echo "PASS"
