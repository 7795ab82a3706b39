#!/usr/bin/env bash
# Starts the application offscreen with the fake devices in a temporary home, records three
# seconds through scripts as the recording action does, pauses and stops it, checks the saved
# file from outside, then ends the application with SIGTERM and checks that the temporary
# folder is empty.
set -euo pipefail
app=$1
osa=$2

home=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
export XDG_RUNTIME_DIR=$home/run TMPDIR=$home/tmp
export QT_QPA_PLATFORM=offscreen SONAREL_AUDIO_BACKEND=fake
# This test starts the application itself: a script sent before it listens must not start a
# second one (which would take over as the single instance).
export SONAREL_APP=/nonexistent
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR" "$home/Recordings"
chmod 700 "$XDG_RUNTIME_DIR"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$home/app.log" ] && sed 's/^/app: /' "$home/app.log" >&2
    exit 1
}
tell() {
    local args=(-e "tell application \"Sonarel Pro\"")
    local line
    for line in "$@"; do
        args+=(-e "$line")
    done
    "$osa" "${args[@]}" -e "end tell"
}

"$app" >"$home/app.log" 2>&1 &
pid=$!

# The application answers once its script socket listens.
for _ in $(seq 1 100); do
    state=$(tell "get state" 2>/dev/null) && break
    kill -0 "$pid" 2>/dev/null || fail "the application ended at start-up"
    sleep 0.1
done
[ "${state:-}" = idle ] || fail "state at start is '${state:-none}', not idle"

sources=$(tell "get available sources")
echo "sources: $sources"
case $sources in
*"Mac Audio Output"*"Silent Input"*) ;;
*) fail "unexpected sources: $sources" ;;
esac

tell "set srcs to available sources" \
    "repeat with s in srcs" \
    "if unique id of s is not \"Mac Audio Output\" then set current source to s" \
    "end repeat" \
    "set current format to MP3" \
    "start recording \"$home/Recordings\"" >/dev/null
[ "$(tell "get current format")" = MP3 ] || fail "the format did not stick"
[ "$(tell "get state")" = recording ] || fail "the recording did not start"

sleep 3 # the length of the recording
# A paused recording is stopped and delivered like a running one.
tell "pause recording" >/dev/null
[ "$(tell "get state")" = paused ] || fail "the recording did not pause"
tell "stop recording" >/dev/null

for _ in $(seq 1 100); do
    [ "$(tell "get state")" = idle ] && break
    sleep 0.1
done
saved=$(tell "get saved path")
echo "saved path: $saved"
[ -f "$saved" ] || fail "no file at the saved path"
case $saved in "$home/Recordings/"*) ;; *) fail "saved outside the chosen folder" ;; esac

duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$saved")
codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$saved")
echo "ffprobe: $codec, $duration s"
[ "$codec" = mp3 ] || fail "the file is $codec, not mp3"
awk -v d="$duration" 'BEGIN { exit !(d >= 2.5 && d <= 4.0) }' || fail "duration $duration s"

if ! kill -TERM "$pid" 2>/dev/null; then
    status=0
    wait "$pid" || status=$?
    fail "the application ended by itself with status $status"
fi
wait "$pid" || fail "the application ended with status $?"
pid=
left=$(find "$TMPDIR" -mindepth 1 | head -5)
[ -z "$left" ] || fail "left in the temporary folder: $left"
echo "PASS"
