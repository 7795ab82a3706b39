#!/usr/bin/env bash
# One copy of the application per user and home, on the test sound server's sine source
# (1000 Hz), recording AIFF into a chosen folder while a second copy is started:
#   no_runtime_folder  the second start has no XDG_RUNTIME_DIR (a cron job, an ssh session): it
#                      hands over to the first and ends, and the recording is delivered whole
#   squatted           XDG_RUNTIME_DIR is unset for both, and the folder the temporary folder's
#                      predictable name gives is taken by someone else first: the same
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
row=$3
[ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }
unset SONAREL_AUDIO_BACKEND
export QT_QPA_PLATFORM=offscreen
recordings=$E2E_HOME/Recordings

case $row in
no_runtime_folder) ;;
squatted)
    unset XDG_RUNTIME_DIR
    squat=$TMPDIR/com.kestrovasw.SonarelPro-$(id -u)
    mkdir -p "$squat"
    chmod 777 "$squat"
    ;;
*)
    echo "unknown row $row" >&2
    exit 2
    ;;
esac

e2e_start_app
e2e_choose_source sonarel_sine AIFF
e2e_tell "start recording \"$recordings\"" >/dev/null
e2e_wait_state recording 10
started=$(date +%s.%N)
sleep 2 # the recording runs a while before the second start

# What the second start could touch: every file of the home but the logs and the recording
# being written, with its size and time.
snapshot() {
    find "$E2E_HOME" -path "$E2E_HOME/*.log" -prune -o -name 'Sonarel_Temp.*' -prune -o \
        -type f -printf '%p %s %T@\n' | sort
}
before=$(snapshot)
status=0
env -u XDG_RUNTIME_DIR timeout 20 "$E2E_APP" >>"$E2E_HOME/second.log" 2>&1 || status=$?
echo "the second start ended with status $status"
[ "$status" = 0 ] || e2e_fail "the second start ended with status $status"
after=$(snapshot)
[ "$before" = "$after" ] || e2e_fail "the second start changed files: $(diff <(echo "$before") <(echo "$after"))"
[ "$(e2e_tell "get state")" = recording ] || e2e_fail "the first copy no longer records"

sleep 2 # the recording goes on after the second start
e2e_tell "stop recording" >/dev/null
stopped=$(date +%s.%N)
e2e_wait_state idle 30
saved=$(e2e_tell "get saved path")
echo "saved path: $saved"
case $saved in "$recordings/"*) ;; *) e2e_fail "not delivered into the chosen folder: $saved" ;; esac
[ -f "$saved" ] || e2e_fail "no file at the saved path"
duration=$(e2e_duration "$saved")
length=$(awk -v a="$started" -v b="$stopped" 'BEGIN { print b - a }')
echo "recorded $duration s of $length s"
e2e_within "$duration" "$(awk -v l="$length" 'BEGIN { print l - 0.6 }')" \
    "$(awk -v l="$length" 'BEGIN { print l + 0.6 }')" || e2e_fail "the recording is not whole"
ffmpeg -v error -i "$saved" -f null - 2>&1 | grep . && e2e_fail "the file does not decode cleanly"
if grep -q "Recording Recovered\|Error Moving File" "$E2E_HOME/app.log"; then
    e2e_fail "the first copy's recording was taken by another"
fi
[ -z "$(ls -A "$HOME/Desktop" 2>/dev/null)" ] || e2e_fail "something landed on the Desktop"
echo "PASS"
