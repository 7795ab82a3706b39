#!/usr/bin/env bash
# Records through scripts into a folder that cannot take the file: a read-only disk, then a full
# one (tmpfs mounts of the test's own, so it needs root; it skips elsewhere), then with the
# session into its save folder, removed while it records. Each recording must end whole on the
# Desktop, the saved path must name it, the folder must hold no part of it, and the log must say
# why the folder refused it.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
export QT_QPA_PLATFORM=offscreen SONAREL_AUDIO_BACKEND=fake
# This test starts the application itself: a script sent before it listens must not start a
# second one.
export SONAREL_APP=/nonexistent

mounts=()
unmount_all() {
    local m
    for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null || true; done
    e2e_cleanup
}
trap unmount_all EXIT

# small_disk DIR [ro]: a 4 MiB tmpfs on DIR, read-only when asked.
small_disk() {
    mkdir -p "$1"
    mount -t tmpfs -o "${2:+$2,}size=4m" sonarel_e2e_disk "$1" 2>/dev/null ||
        { echo "SKIP: no tmpfs can be mounted here"; exit 77; }
    mounts+=("$1")
}

readonly_folder=$E2E_HOME/cd
full_folder=$E2E_HOME/stick
small_disk "$readonly_folder" ro
small_disk "$full_folder"
dd if=/dev/zero of="$full_folder/.filler" bs=1M 2>/dev/null || true
truncate -s -16K "$full_folder/.filler"

e2e_start_app
e2e_tell "set srcs to available sources" \
    "repeat with s in srcs" \
    "if unique id of s is not \"Mac Audio Output\" then set current source to s" \
    "end repeat" \
    "set current format to AIFF" >/dev/null

names=("Sonarel Pro Recording.aifc" "Sonarel Pro Recording 1.aifc")
folders=("$readonly_folder" "$full_folder")
reasons=("the disk is read-only" "the disk is full")
for i in 0 1; do
    folder=${folders[$i]}
    expected=$HOME/Desktop/${names[$i]}
    e2e_tell "start recording \"$folder\"" >/dev/null
    e2e_wait_state recording 10
    sleep 2 # the length of the recording
    e2e_tell "stop recording" >/dev/null
    e2e_wait_state idle 30

    saved=$(e2e_tell "get saved path")
    echo "$(basename "$folder"): saved path $saved"
    [ "$saved" = "$expected" ] || e2e_fail "saved path is '$saved', not '$expected'"
    [ -f "$saved" ] || e2e_fail "no file at the saved path"
    duration=$(e2e_duration "$saved")
    echo "ffprobe: $duration s"
    e2e_within "$duration" 1.5 3.5 || e2e_fail "duration $duration s"
    decode=$(ffmpeg -v error -i "$saved" -f null - 2>&1)
    [ -z "$decode" ] || e2e_fail "the file does not decode to its end: $decode"
    left=$(find "$folder" -mindepth 1 ! -name .filler)
    [ -z "$left" ] || e2e_fail "left in $(basename "$folder"): $left"
    # The log says in a sentence where the recording could not go, why, and where it is now.
    said="The recording could not be saved as $folder/${names[0]}: ${reasons[$i]}."
    said+=" It is on the Desktop as $expected."
    grep -qF "$said" "$E2E_HOME/app.log" || e2e_fail "the log does not say: $said"
done

# The session names its recordings itself into a folder that is gone when the recording ends.
e2e_stop_app
gone=$E2E_HOME/gone
mkdir -p "$gone"
e2e_set_defaults session.SavePath="$gone" session.SpecifyFileName=false
e2e_start_app
e2e_tell "start recording" >/dev/null
e2e_wait_state recording 10
rmdir "$gone"
sleep 2 # the length of the recording
e2e_tell "stop recording" >/dev/null
e2e_wait_state idle 30
expected="$HOME/Desktop/Sonarel Pro Recording 2.aifc"
saved=$(e2e_tell "get saved path")
echo "removed folder: saved path $saved"
[ "$saved" = "$expected" ] || e2e_fail "saved path is '$saved', not '$expected'"
e2e_within "$(e2e_duration "$saved")" 1.5 3.5 || e2e_fail "the rescued recording is not whole"
[ ! -e "$gone" ] || e2e_fail "the removed folder was made again"
said=$(grep -F "Error Moving File: The recording could not be saved as $gone/" "$E2E_HOME/app.log") ||
    e2e_fail "the log does not name the removed folder"
case $said in
*": its folder does not exist (any more). It is on the Desktop as $expected.") ;;
*) e2e_fail "the log does not say why and where: $said" ;;
esac
echo "PASS"
