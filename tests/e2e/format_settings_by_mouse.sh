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

visible_windows() { xdotool search --onlyvisible --pid "$E2E_APP_PID" 2>/dev/null | wc -l; }

# wait_gone WINDOW: waits until the window is off the display.
wait_gone() {
    local _
    for _ in $(seq 1 50); do
        xdotool search --onlyvisible --pid "$E2E_APP_PID" 2>/dev/null | grep -qx "$1" || return 0
        sleep 0.1
    done
    e2e_fail "window $1 stays on the display"
}

# open_preferences: the menu button (right of the strip above the status display), then the
# application menu's Preferences item; prints the preferences window. A change of the
# controller's floating makes a new native window: it is looked up each time.
open_preferences() {
    local windows controller _ opened=
    controller=$(e2e_window "^Sonarel Pro$")
    windows=$(visible_windows)
    e2e_click "$controller" 152 52
    for _ in $(seq 1 30); do
        [ "$(visible_windows)" -gt "$windows" ] && { opened=1; break; }
        sleep 0.1
    done
    [ -n "$opened" ] || e2e_fail "the menu button opened no menu"
    e2e_screenshot menu_button_menu
    xdotool key Down Right Down sleep 0.2 key Return
    e2e_window "^Preferences"
}

# choose POPUP_X POPUP_Y TEXT WINDOW: opens the pop-up at the point of the window with a click
# and picks the first item that starts with TEXT (no space: a space takes the item under the
# pointer).
choose() {
    local windows _ opened=
    windows=$(visible_windows)
    e2e_click "$4" "$1" "$2"
    for _ in $(seq 1 30); do
        [ "$(visible_windows)" -gt "$windows" ] && { opened=1; break; }
        sleep 0.1
    done
    [ -n "$opened" ] || e2e_fail "a click at $1,$2 opened no pop-up"
    xdotool type --delay 30 "$3"
    xdotool key Return
    sleep 0.3
}

# format_tab: a click on the preferences' Format tab, and a wait until it is drawn.
format_tab() {
    local x y w h before _
    read -r x y w h < <(e2e_geometry "$prefs")
    before=$(e2e_region_sum "$x" $((y + 40)) "$w" 200)
    e2e_click "$prefs" 245 23
    for _ in $(seq 1 30); do
        [ "$(e2e_region_sum "$x" $((y + 40)) "$w" 200)" != "$before" ] && return 0
        sleep 0.1
    done
    e2e_fail "the Format tab did not come up"
}

# sound_settings [FORMAT]: the preferences by the menu button, their Format tab, the format
# chosen there (when given; Return picks the item of the open pop-up and leaves the preferences
# open), then Settings...; sets prefs, dialog and its width dw.
sound_settings() {
    prefs=$(open_preferences)
    sleep 0.3
    format_tab
    [ -n "${1:-}" ] && choose 320 55 "$1" "$prefs"
    e2e_click "$prefs" 278 123
    dialog=$(e2e_window "^Sound Settings" 10)
    sleep 0.3
    read -r _ _ dw _ < <(e2e_geometry "$dialog")
}

# accept_settings: OK in the dialog (Return), then OK in the preferences.
accept_settings() {
    xdotool key Return
    wait_gone "$dialog"
    e2e_click "$prefs" 499 433
    wait_gone "$prefs"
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
