#!/usr/bin/env bash
# A movie recording started with its scratch folder on a nearly full disk (a tmpfs
# mount of the test's own, so it needs root; it skips elsewhere): "start recording" answers an
# error that says why, the error log says it too, the application stays idle, and a recording
# started once there is room again runs.
#   start_on_full_disk.sh APP OSASCRIPT FORMAT FREE_KB      FORMAT MOV
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
format=$3 free_kb=$4
export QT_QPA_PLATFORM=offscreen SONAREL_AUDIO_BACKEND=fake SONAREL_APP=/nonexistent

scratch=$E2E_HOME/scratch
mkdir -p "$scratch"
mount -t tmpfs -o size=4m sonarel_e2e_disk "$scratch" 2>/dev/null ||
    { echo "SKIP: no tmpfs can be mounted here"; exit 77; }
trap 'umount -l "$scratch" 2>/dev/null || true; e2e_cleanup' EXIT
dd if=/dev/zero of="$scratch/.filler" bs=1M 2>/dev/null || true
truncate -s "-${free_kb}K" "$scratch/.filler"
echo "free on the scratch disk: $(df -k --output=avail "$scratch" | tail -1) KiB"

e2e_start_app
e2e_tell "set srcs to available sources" \
    "repeat with s in srcs" \
    "if unique id of s is not \"Mac Audio Output\" then set current source to s" \
    "end repeat" \
    "set current format to $format" >/dev/null
e2e_stop_app
e2e_set_defaults SRScratchPath="$scratch"
e2e_start_app

if answer=$(e2e_tell "start recording \"$E2E_HOME/Recordings\"" 2>&1); then
    e2e_fail "the start was answered as a success: '$answer'"
fi
echo "start answered: $answer"
case $answer in *"no room for the movie's first fragment"*) ;; *) e2e_fail "the answer does not say why" ;; esac
[ "$(e2e_tell "get state")" = idle ] || e2e_fail "the application is not idle"
grep -qF "Unable to Start Recording: There is no room for the movie's first fragment in $scratch." \
    "$E2E_HOME/app.log" || e2e_fail "the error log does not say why the start failed"

# With room again the same start records.
rm -f "$scratch/.filler"
e2e_tell "start recording \"$E2E_HOME/Recordings\"" >/dev/null || e2e_fail "the start with room failed"
[ "$(e2e_tell "get state")" = recording ] || e2e_fail "the recording did not start with room"
sleep 1 # the length of the recording
saved=$(e2e_stop_saved)
echo "recorded $saved: $(e2e_duration "$saved") s"
echo "PASS"
