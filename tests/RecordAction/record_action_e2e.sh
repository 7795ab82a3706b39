#!/usr/bin/env bash
# Records five seconds of a tone played into the null sink through the recording action, as a
# user does from the command line, with the application running on the private sound server:
#   record_action_e2e.sh APP OSASCRIPT RUNNER PLUGIN FORMAT
# Checks that the runner prints one path inside the chosen folder, that the file there is of
# the format asked for, lasts 5 s (within 0.5 s) and holds the tone. Exits 77 (skipped) when
# no sound server is given.
set -euo pipefail
app=$1
osa=$2
runner=$3
plugin=$4
format=$5

[ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }

home=$(mktemp -d /tmp/rae-XXXXXX)
pid=
tone=
cleanup() {
    [ -n "$tone" ] && kill "$tone" 2>/dev/null || true
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
export XDG_RUNTIME_DIR=$home/run TMPDIR=$home/tmp QT_QPA_PLATFORM=offscreen
unset SONAREL_AUDIO_BACKEND
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR" "$home/Recordings"
chmod 700 "$XDG_RUNTIME_DIR"

fail() {
    echo "FAIL ($format): $*" >&2
    for log in app action; do
        [ -f "$home/$log.log" ] && sed "s/^/$log: /" "$home/$log.log" >&2
    done
    exit 1
}

"$app" >"$home/app.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
    "$osa" -e 'tell application "Sonarel Pro"' -e 'get state' -e 'end tell' >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || fail "the application ended at start-up"
    sleep 0.1
done

# A 440 Hz tone into the null sink, which the application records as the computer's output.
sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 60 sine 440 vol 0.5 |
    pacat --raw --rate=44100 --channels=2 --format=s16le --device=sonarel_null &
tone=$!

out=$("$runner" run "$plugin" -p "RecordSource=Mac Audio Output" -p "RecordFormat=$format" \
    -p "SavePath=$home/Recordings" -p RecordDuration=5 2>"$home/action.log") ||
    fail "the runner failed"

[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "not one line of output: $out"
case $out in
"$home/Recordings/"*) ;;
*) fail "the path is not in the folder: $out" ;;
esac
[ -s "$out" ] || fail "no file at $out"

probe=$(ffprobe -v error -show_entries format=format_name,duration -of default=nw=1 "$out")
name=$(printf '%s\n' "$probe" | sed -n 's/^format_name=//p')
duration=$(printf '%s\n' "$probe" | sed -n 's/^duration=//p')
case $format:$name in
MP3:mp3 | AIFF:aiff | MOV:mov* | AAC:mov* | AACB:mov*) ;;
*) fail "format $name for $format" ;;
esac
awk -v d="$duration" 'BEGIN { exit !(d >= 4.5 && d <= 5.5) }' || fail "lasts $duration s"

# The tone: the rough frequency of the decoded middle second.
ffmpeg -v error -ss 2 -t 1 -i "$out" -ac 1 -ar 44100 -f wav "$home/middle.wav"
freq=$(sox "$home/middle.wav" -n stat 2>&1 | sed -n 's/^Rough[[:space:]]*frequency:[[:space:]]*//p')
awk -v f="$freq" 'BEGIN { exit !(f >= 400 && f <= 480) }' || fail "rough frequency $freq Hz"
echo "ok ($format): $out, $duration s, ~$freq Hz"
