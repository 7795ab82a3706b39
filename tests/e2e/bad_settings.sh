#!/usr/bin/env bash
# A number of the default session in the settings file that no setting can hold (NaN, an
# infinity, 1e308 as Gain or TrimLevel) or that lies outside its range (a Gain of -1, which would
# record silence, or of 200, which would clip): the application says so once in its error log,
# with the key, puts that number back to its default and keeps everything else the user chose:
# the source and the format answer what was chosen, and a recording is made from that source in
# that format, at the input's own level. The next launch has nothing to tell.
#   bad_settings.sh APP OSASCRIPT KEY VALUE      KEY Gain or TrimLevel, VALUE a number, nan, inf
set -euo pipefail
source "$(dirname "$0")/lib.sh"
[ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }
e2e_home "$1" "$2"
key=$3 bad=$4
export QT_QPA_PLATFORM=offscreen SONAREL_APP=/nonexistent
unset SONAREL_AUDIO_BACKEND

# The input's own RMS: one second of the source read directly, after a second to settle.
input_rms=$(e2e_input_rms)
e2e_within "$input_rms" 0.05 1 || e2e_fail "the input itself is silent (RMS $input_rms)"

# The user's choice: MP3 from the test's input.
e2e_start_app
e2e_tell "set srcs to available sources" \
    "repeat with s in srcs" \
    "if unique id of s is \"sonarel_sine\" then set current source to s" \
    "end repeat" \
    "set current format to MP3" >/dev/null
e2e_stop_app
python3 - "$XDG_CONFIG_HOME/com.kestrovasw.SonarelPro.plist" "$key" "$bad" <<'PY'
import plistlib
import sys

path, key, bad = sys.argv[1], sys.argv[2], float(sys.argv[3])
with open(path, "rb") as f:
    defaults = plistlib.load(f)
archive = plistlib.loads(defaults["DefaultSession"])
session = archive["$objects"][archive["$top"]["root"].data]
session[key] = bad
defaults["DefaultSession"] = plistlib.dumps(archive, fmt=plistlib.FMT_BINARY)
with open(path, "wb") as f:
    plistlib.dump(defaults, f, fmt=plistlib.FMT_BINARY)
PY
mv "$E2E_HOME/app.log" "$E2E_HOME/first.log.txt"

e2e_start_app
told=$(grep -c "Setting Reset: The setting \"DefaultSession.$key\"" "$E2E_HOME/app.log" || true)
[ "$told" = 1 ] || e2e_fail "the replaced $key was told $told times, not once"
source=$(e2e_tell "get unique id of current source")
format=$(e2e_tell "get current format")
echo "source: $source, format: $format"
[ "$source" = sonarel_sine ] || e2e_fail "the chosen source became '$source'"
[ "$format" = MP3 ] || e2e_fail "the chosen format became '$format'"

e2e_tell "start recording \"$E2E_HOME/Recordings\"" >/dev/null
[ "$(e2e_tell "get state")" = recording ] || e2e_fail "the recording did not start"
sleep 2 # the length of the recording
saved=$(e2e_stop_saved)
codec=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$saved")
[ "$codec" = mp3 ] || e2e_fail "the recording is '$codec', not MP3"
rms=$(e2e_rms "$saved" 0.5 1.0)
echo "$saved: $codec, RMS $rms"
e2e_within "$rms" 0.001 1.0 || e2e_fail "the recording is silent (RMS $rms)"
# At the default gain the recording holds the input at its own level: neither silenced nor
# driven into clipping.
awk -v r="$rms" -v i="$input_rms" 'BEGIN { exit !(r >= i / 2 && r <= i * 1.5) }' ||
    e2e_fail "the recording is at RMS $rms, not near the input's $input_rms"

# Told once: the repaired setting was stored, the next launch says nothing.
e2e_stop_app
mv "$E2E_HOME/app.log" "$E2E_HOME/second.log.txt"
e2e_start_app
if grep -q "Setting Reset" "$E2E_HOME/app.log"; then
    e2e_fail "the next launch told the replaced setting again"
fi
echo "PASS"
