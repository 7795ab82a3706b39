#!/usr/bin/env bash
# The sound-compression dialog of the QuickTime formats, reached with the mouse as a person
# would: the controller's menu button opens the main menu, Preferences -> Format -> Settings...
# opens the dialog; 16-bit linear PCM, a rate and mono chosen there give an AIFF of 16-bit
# big-endian samples at that rate in one channel, and a bit rate chosen for MPEG-4 audio is the
# one the saved file carries. Screenshots go to the folder given as the third argument.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
E2E_SHOTS=${3:-}
export SONAREL_APP=/nonexistent
e2e_desktop
# A tone the computer plays, recorded from "Mac Audio Output": loud enough to fill a bit rate.
e2e_tone sonarel_null 440
e2e_wait_tone
e2e_start_app
e2e_tell "set srcs to available sources" \
    "repeat with s in srcs" \
    "if unique id of s is \"Mac Audio Output\" then set current source to s" \
    "end repeat" >/dev/null

# open_preferences: the menu button (right of the strip above the status display), then the
# application menu's Preferences item; prints the preferences window. A change of the
# controller's floating makes a new native window: it is looked up each time.
open_preferences() {
    local windows controller
    controller=$(e2e_window "^Sonarel Pro$")
    windows=$(e2e_app_windows)
    e2e_click "$controller" 152 52
    e2e_until 3 "the menu button opened no menu" e2e_more_windows "$windows"
    e2e_screenshot menu_button_menu
    xdotool key --delay 150 Down Right Down Return
    e2e_window "^Preferences"
}

# choose POPUP_X POPUP_Y TEXT WINDOW: opens the pop-up at the point of the window with a click
# and picks the first item that starts with TEXT (no space: a space takes the item under the
# pointer).
choose() {
    local windows
    windows=$(e2e_app_windows)
    e2e_click "$4" "$1" "$2"
    e2e_until 3 "a click at $1,$2 opened no pop-up" e2e_more_windows "$windows"
    xdotool type --delay 30 "$3"
    xdotool key Return
    popup_closed() { ! e2e_more_windows "$windows"; }
    e2e_until 3 "the pop-up at $1,$2 stayed open" popup_closed
    e2e_settled "$4"
}

# format_tab: a click on the preferences' Format tab, and a wait until it is drawn.
format_tab() {
    local x y w h before
    read -r x y w h < <(e2e_geometry "$prefs")
    before=$(e2e_region_sum "$x" $((y + 40)) "$w" 200)
    e2e_click "$prefs" 245 23
    tab_drawn() { [ "$(e2e_region_sum "$x" $((y + 40)) "$w" 200)" != "$before" ]; }
    e2e_until 3 "the Format tab did not come up" tab_drawn
    e2e_settled "$prefs"
}

# sound_settings [FORMAT]: the preferences by the menu button, their Format tab, the format
# chosen there (when given; Return picks the item of the open pop-up and leaves the preferences
# open), then Settings...; sets prefs, dialog and its width dw.
sound_settings() {
    prefs=$(open_preferences)
    e2e_settled "$prefs"
    format_tab
    [ -n "${1:-}" ] && choose 320 55 "$1" "$prefs"
    e2e_click "$prefs" 278 123
    dialog=$(e2e_window "^Sound Settings" 10)
    e2e_settled "$dialog"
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
