#!/usr/bin/env bash
# The sound-compression dialog of the QuickTime formats, reached with the mouse as a person
# would: the controller's menu button opens the main menu, Preferences -> Format -> Settings...
# opens the dialog; 16-bit linear PCM, a rate and mono chosen there give an AIFF of 16-bit
# big-endian samples at that rate in one channel, and a bit rate chosen for MPEG-4 audio is the
# one the saved file carries. Screenshots go to the folder given as the third argument.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_desktop_home "$@"
# A tone the computer plays, recorded from "Mac Audio Output": loud enough to fill a bit rate.
e2e_tone sonarel_null 440
e2e_wait_tone
e2e_start_app
e2e_tell "set srcs to available sources" \
    "repeat with s in srcs" \
    "if unique id of s is \"Mac Audio Output\" then set current source to s" \
    "end repeat" >/dev/null

choose() { e2e_choose "$@"; }

# sound_settings [FORMAT]: the preferences by the menu button, their Format tab, the format
# chosen there (when given; Return picks the item of the open pop-up and leaves the preferences
# open), then Settings...; sets prefs, dialog and its width dw.
sound_settings() {
    prefs=$(e2e_open_preferences)
    e2e_settled "$prefs"
    e2e_prefs_tab "$prefs" Format
    [ -n "${1:-}" ] && choose 320 55 "$1" "$prefs"
    dialog=$(e2e_sound_settings "$prefs")
    read -r _ _ dw _ < <(e2e_geometry "$dialog")
}

# accept_settings: OK in the dialog (Return), then OK in the preferences.
accept_settings() {
    xdotool key Return
    e2e_until 5 "the sound settings stayed up" e2e_gone "$dialog"
    e2e_click "$prefs" 499 433
    e2e_until 5 "the preferences stayed up" e2e_gone "$prefs"
}

# record_with_default_session SECONDS: prints the saved file.
record_with_default_session() {
    e2e_tell "start recording \"$E2E_HOME/Recordings\"" >/dev/null
    e2e_wait_state recording 10
    sleep "$1" # the length of the recording
    e2e_tell "stop recording" >/dev/null
    e2e_wait_state idle 30
    local saved
    saved=$(e2e_tell "get saved path")
    [ -f "$saved" ] || e2e_fail "no file at the saved path '$saved'"
    echo "$saved"
}

probe() {
    ffprobe -v error -select_streams a:0 -show_entries "stream=$2" -of csv=p=0 "$1"
}

# AIFF (the default session's format): 16-bit linear PCM, 22.050 kHz, mono. The pop-ups sit in the right half of
# the dialog, one row each: compressor, rate, size, channels, bit rate.
sound_settings
e2e_screenshot sound_settings_aiff
choose $((dw * 3 / 4)) 32 "Linear" "$dialog"
choose $((dw * 3 / 4)) 60 "22" "$dialog"
choose $((dw * 3 / 4)) 88 "16" "$dialog"
choose $((dw * 3 / 4)) 116 "Mono" "$dialog"
e2e_screenshot sound_settings_pcm
accept_settings
aiff=$(record_with_default_session 3)
read -r codec rate channels < <(probe "$aiff" codec_name,sample_rate,channels | tr , ' ')
echo "AIFF after choosing 16-bit linear PCM, 22.050 kHz, mono: $codec, $rate Hz, $channels channel(s)"
[ "$codec" = pcm_s16be ] || e2e_fail "the AIFF holds $codec, not pcm_s16be"
[ "$rate" = 22050 ] && [ "$channels" = 1 ] || e2e_fail "the AIFF is $rate Hz, $channels channels"

# MPEG-4 audio at 256 kbit/s.
sound_settings MPEG-4
e2e_screenshot sound_settings_aac
choose $((dw * 3 / 4)) 143 "256" "$dialog"
e2e_screenshot sound_settings_aac_256
accept_settings
aac=$(record_with_default_session 4)
rate=$(probe "$aac" bit_rate)
echo "MPEG-4 audio after choosing 256 kbps: $(probe "$aac" codec_name) at $rate bit/s"
# The codec's own is 128 kbit/s for stereo; a tone fills a little less than what is allowed.
e2e_within "$rate" 180000 300000 || e2e_fail "the MPEG-4 audio carries $rate bit/s, not about 256000"
echo "PASS"
