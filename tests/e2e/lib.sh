# Shared steps of the whole-program tests: a temporary home, the application started in it, the
# scripting command line, a tone into a null sink, a window manager on the test display, and
# checks of written files from outside. Source it, then call e2e_home first:
#   source "$(dirname "$0")/lib.sh"; e2e_home "$app" "$osa"
# Every program a test starts through these steps is ended when the test exits.

E2E_PIDS=()

# e2e_home_pids: the processes that run in this test's home (the application and whatever it or
# another program of the test started, such as the calendar and its agent).
e2e_home_pids() {
    local d
    for d in /proc/[0-9]*; do
        { tr '\0' '\n' <"$d/environ"; } 2>/dev/null | grep -qx "HOME=$E2E_HOME" &&
            echo "${d#/proc/}"
    done
    return 0
}

# e2e_ours PID: succeeds when the process is still one of this test's: a child of the test or
# a process in its home. A program of the test that ended long ago may have left its number to
# another test's process since (numbers come round again quickly on a busy machine).
e2e_ours() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) } # the state, the parent, ...
    case $stat in Z*) return 1 ;; esac
    [ "$(echo "$stat" | cut -d' ' -f2)" = "$$" ] && return 0
    [ -n "${E2E_HOME:-}" ] && { tr '\0' '\n' <"/proc/$1/environ"; } 2>/dev/null | grep -qx "HOME=$E2E_HOME"
}

e2e_cleanup() {
    local p round found
    # A program that is ending may still start another one in the home (a script it was running
    # tells the calendar, which starts it): the home is looked at again until nothing runs there.
    for round in 1 2 3; do
        found=()
        [ -n "${E2E_HOME:-}" ] && found=($(e2e_home_pids))
        [ "$round" -gt 1 ] && [ ${#found[@]} -eq 0 ] && break
        E2E_PIDS+=(${found[@]+"${found[@]}"})
        for p in "${E2E_PIDS[@]}"; do
            if e2e_ours "$p"; then kill -TERM "$p" 2>/dev/null || true; fi
        done
        for p in "${E2E_PIDS[@]}"; do
            for _ in $(seq 1 50); do e2e_ours "$p" || break; sleep 0.1; done
            if e2e_ours "$p"; then kill -KILL "$p" 2>/dev/null || true; fi
        done
    done
    [ -n "${E2E_HOME:-}" ] && rm -rf "$E2E_HOME"
    return 0
}

# e2e_home APP OSASCRIPT: a private home with its XDG folders, a runtime folder and a temporary
# folder, exported for everything started afterwards. Sets E2E_HOME, E2E_APP, E2E_OSA.
e2e_home() {
    E2E_APP=$(realpath "$1")
    E2E_OSA=$2
    E2E_HOME=$(mktemp -d "${TMPDIR:-/tmp}/sonarel-e2e.XXXXXX")
    trap e2e_cleanup EXIT
    export HOME=$E2E_HOME XDG_CONFIG_HOME=$E2E_HOME/config XDG_DATA_HOME=$E2E_HOME/data
    export XDG_RUNTIME_DIR=$E2E_HOME/run TMPDIR=$E2E_HOME/tmp
    mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$E2E_HOME/Recordings"
    chmod 700 "$XDG_RUNTIME_DIR"
    # The application sets the recorded input's volume by its session's gain and leaves it there,
    # as it does on a user's machine: each run starts from the services' own level.
    if [ -n "${PULSE_SERVER:-}" ] && command -v pactl >/dev/null 2>&1; then
        pactl set-source-volume sonarel_sine 100% 2>/dev/null || true
    fi
}

e2e_fail() {
    echo "FAIL: $*" >&2
    e2e_show_windows >&2
    local log
    for log in "$E2E_HOME"/*.log; do
        [ -f "$log" ] && sed "s/^/$(basename "$log" .log): /" "$log" >&2
    done
    exit 1
}

# e2e_show_windows: on a test display, the application's windows then shown, by name, and the
# whole display as FAILED.png among the screenshots, for a failure to say what was on screen.
e2e_show_windows() {
    [ -n "${DISPLAY:-}" ] && [ -n "${E2E_APP_PID:-}" ] && command -v xdotool >/dev/null 2>&1 ||
        return 0
    local w
    for w in $(xdotool search --onlyvisible --pid "$E2E_APP_PID" 2>/dev/null); do
        echo "shown: $w '$(xdotool getwindowname "$w" 2>/dev/null)' $(e2e_geometry "$w" 2>/dev/null)"
    done
    e2e_screenshot FAILED
}

# e2e_tell LINE...: the lines as one tell block to the running application; prints the answer.
e2e_tell() {
    local args=(-e 'tell application "Sonarel Pro"')
    local line
    for line in "$@"; do
        args+=(-e "$line")
    done
    "$E2E_OSA" "${args[@]}" -e "end tell"
}

# e2e_start_app [ARG...]: starts the application (its output in app.log) and waits until its
# script socket answers. Sets E2E_APP_PID.
e2e_start_app() {
    "$E2E_APP" "$@" >>"$E2E_HOME/app.log" 2>&1 &
    E2E_APP_PID=$!
    E2E_PIDS+=("$E2E_APP_PID")
    local _
    for _ in $(seq 1 300); do
        if e2e_tell "get state" >/dev/null 2>&1; then
            # The answer is this start's only while it runs: a copy that ended at once handed
            # its start over to another one.
            kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "another copy answered; this start ended"
            return 0
        fi
        kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "the application ended at start-up"
        sleep 0.1
    done
    e2e_fail "the application did not answer scripts within 30 s"
}

# e2e_wait_state STATE [SECONDS]: waits until the application reports the state.
e2e_wait_state() {
    local want=$1 limit=${2:-30} state=
    local _
    for _ in $(seq 1 $((limit * 10))); do
        state=$(e2e_tell "get state" 2>/dev/null) || true
        [ "$state" = "$want" ] && return 0
        sleep 0.1
    done
    e2e_fail "state is '$state', not $want, after $limit s"
}

# e2e_scripted_recording SOURCE FORMAT SECONDS [STEP]: records for SECONDS into
# $E2E_HOME/Recordings through scripts, as the recording action does, from "Mac Audio Output"
# (SOURCE system) or an input device (SOURCE input), in FORMAT (MP3, AIFF, MOV, AAC, AACB);
# prints the saved file's path once the application is idle again. STEP, when given, is a
# command run in the background once the recording runs; it must end within SECONDS.
e2e_scripted_recording() {
    local match=is
    [ "$1" = input ] && match="is not"
    e2e_tell "set srcs to available sources" \
        "repeat with s in srcs" \
        "if unique id of s $match \"Mac Audio Output\" then set current source to s" \
        "end repeat" \
        "set current format to $2" \
        "start recording \"$E2E_HOME/Recordings\"" >/dev/null
    [ "$(e2e_tell "get state")" = recording ] || e2e_fail "the recording did not start"
    [ -n "${4:-}" ] && { $4 >/dev/null 2>&1 & }
    sleep "$3" # the length of the recording
    e2e_tell "stop recording" >/dev/null
    e2e_wait_state idle
    local saved
    saved=$(e2e_tell "get saved path")
    [ -f "$saved" ] || e2e_fail "no file at the saved path '$saved'"
    case $saved in "$E2E_HOME/Recordings/"*) ;; *) e2e_fail "saved outside the chosen folder: $saved" ;; esac
    echo "$saved"
}

# e2e_choose_source ID FORMAT: the source of that unique id records from now on, in the format.
e2e_choose_source() {
    e2e_tell "set srcs to available sources" \
        "repeat with s in srcs" \
        "if unique id of s is \"$1\" then set current source to s" \
        "end repeat" \
        "set current format to $2" >/dev/null
    [ "$(e2e_tell "get unique id of current source")" = "$1" ] || e2e_fail "source $1 not chosen"
}

# e2e_mp3_session KEY=VALUE...: starts the application with its default session recording MP3
# and the given settings (as e2e_set_defaults takes them); a first start stores that session.
e2e_mp3_session() {
    e2e_start_app
    e2e_tell "set current format to MP3" >/dev/null
    e2e_stop_app
    e2e_set_defaults "$@"
    e2e_start_app
}

# e2e_record_for SECONDS: records with the current session for SECONDS, then stops.
e2e_record_for() {
    e2e_tell "start recording" >/dev/null
    e2e_wait_state recording 10
    sleep "$1" # the length of the recording
    e2e_tell "stop recording" >/dev/null
}

# e2e_tone [SINK] [FREQUENCY]: plays a tone into a sink of the test sound server until the test
# ends (default: the null sink, 440 Hz).
e2e_tone() {
    local sink=${1:-sonarel_null} frequency=${2:-440}
    [ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }
    sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 600 sine "$frequency" vol 0.5 |
        pacat --raw --rate=44100 --channels=2 --format=s16le --device="$sink" &
    E2E_PIDS+=("$!")
}

# e2e_wait_tone: waits until the last tone of e2e_tone plays (its stream is on the sink).
e2e_wait_tone() {
    local tone=${E2E_PIDS[-1]} _
    for _ in $(seq 1 100); do
        pactl list sink-inputs | grep -q "application.process.id = \"$tone\"" && return 0
        sleep 0.1
    done
    e2e_fail "no tone"
}

# e2e_window_manager: a window manager on the test display, so windows are placed, focused and
# decorated as on a desktop.
e2e_window_manager() {
    [ -n "${DISPLAY:-}" ] || { echo "no X display (DISPLAY unset)"; exit 77; }
    command -v openbox >/dev/null 2>&1 || { echo "no window manager (openbox)"; exit 77; }
    openbox --sm-disable >"$E2E_HOME/wm.log" 2>&1 &
    E2E_PIDS+=("$!")
    e2e_until 10 "the window manager did not start" \
        sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'
}

# e2e_desktop: what a test that drives the application with X input needs: the real sound
# server, xdotool and a window manager; the test is skipped where one is missing.
e2e_desktop() {
    [ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }
    command -v xdotool >/dev/null 2>&1 || { echo "no xdotool"; exit 77; }
    unset SONAREL_AUDIO_BACKEND
    export QT_QPA_PLATFORM=xcb
    e2e_window_manager
}

# e2e_desktop_home APP OSASCRIPT [SHOTS]: e2e_home, then what a test driven by X input needs
# (e2e_desktop), with no music-library program to start and its screenshots going to SHOTS.
e2e_desktop_home() {
    e2e_home "$1" "$2"
    E2E_SHOTS=${3:-}
    export SONAREL_APP=/nonexistent
    e2e_desktop
}

# e2e_fake_audio_desktop_home APP OSASCRIPT [SHOTS]: e2e_home, then the test display with its
# window manager and the fake audio devices (no sound server needed), with no music-library
# program to start and its screenshots going to SHOTS.
e2e_fake_audio_desktop_home() {
    e2e_home "$1" "$2"
    E2E_SHOTS=${3:-}
    export SONAREL_APP=/nonexistent QT_QPA_PLATFORM=xcb SONAREL_AUDIO_BACKEND=fake
    command -v xdotool >/dev/null 2>&1 || { echo "no xdotool"; exit 77; }
    e2e_window_manager
}

# e2e_screenshot NAME: the whole test display as NAME.png in $E2E_SHOTS (when it is set), for
# a person to look at; nothing compares it.
e2e_screenshot() {
    [ -n "${E2E_SHOTS:-}" ] || return 0
    mkdir -p "$E2E_SHOTS"
    ffmpeg -v error -y -f x11grab -i "$DISPLAY" -frames:v 1 "$E2E_SHOTS/$1.png" || true
}

# e2e_region_sum X Y WIDTH HEIGHT: a checksum of the pixels of a rectangle of the display.
e2e_region_sum() {
    ffmpeg -v error -f x11grab -video_size "$3x$4" -i "$DISPLAY+$1,$2" -frames:v 1 \
        -f rawvideo -pix_fmt rgb24 - | md5sum | cut -d' ' -f1
}

# e2e_window NAME [SECONDS]: waits until a visible window of the application has the name;
# prints its id.
e2e_window() {
    local id= _
    for _ in $(seq 1 $((${2:-20} * 10))); do
        id=$(xdotool search --all --onlyvisible --pid "$E2E_APP_PID" --name "$1" 2>/dev/null | head -1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    e2e_fail "no window named '$1' appeared"
}

# e2e_until SECONDS WHAT COMMAND...: runs the command every tenth of a second until it
# succeeds; fails the test with WHAT when SECONDS pass first (with WHAT "-" it only returns 1,
# for a caller that says more). The one way a test waits for what it needs to see.
e2e_until() {
    local limit=$1 what=$2 _
    shift 2
    for _ in $(seq 1 $((limit * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    [ "$what" = - ] && return 1
    e2e_fail "$what (after $limit s)"
}

# e2e_window_sum WINDOW: a checksum of the window's pixels as drawn, without the pointer.
e2e_window_sum() {
    ffmpeg -v error -f x11grab -draw_mouse 0 -window_id "$1" -i "$DISPLAY" -frames:v 1 \
        -f rawvideo -pix_fmt rgb24 - 2>/dev/null | md5sum | cut -d' ' -f1
}

# e2e_settled WINDOW: waits until the window has kept its place and size over five looks a
# tenth of a second apart and its pixels come back to what they were a look or two before:
# mapped, placed (a window manager may move a new window more than once), laid out and
# painted, nothing moving but a blinking caret.
e2e_settled() {
    local place= sum= places=() sums=() _
    for _ in $(seq 1 100); do
        place=$(e2e_geometry "$1" 2>/dev/null)
        sum=$(e2e_window_sum "$1")
        places+=("$place")
        sums+=("$sum")
        local n=${#places[@]}
        if [ "$n" -ge 5 ] && [ "${places[n - 2]}" = "$place" ] && [ "${places[n - 3]}" = "$place" ] &&
            [ "${places[n - 4]}" = "$place" ] && [ "${places[n - 5]}" = "$place" ] &&
            { [ "${sums[n - 2]}" = "$sum" ] || [ "${sums[n - 3]}" = "$sum" ]; }; then
            return 0
        fi
        sleep 0.1
    done
    e2e_fail "window $1 kept changing for 10 s (last: $place $sum)"
}

# e2e_focused WINDOW: waits until the window has the keyboard focus, so that typed keys reach it.
e2e_focused() {
    e2e_until 10 "window $1 did not get the focus" \
        sh -c '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] ||
               [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]' _ "$1"
}

# e2e_app_windows: how many windows of the application are on the display.
e2e_app_windows() { xdotool search --onlyvisible --pid "$E2E_APP_PID" 2>/dev/null | wc -l; }
# e2e_more_windows COUNT: succeeds when more than COUNT windows of the application are shown.
e2e_more_windows() { [ "$(e2e_app_windows)" -gt "$1" ]; }
# e2e_shown WINDOW / e2e_gone WINDOW: whether the window is on the display.
e2e_shown() { xdotool search --onlyvisible --pid "$E2E_APP_PID" 2>/dev/null | grep -qx "$1"; }
e2e_gone() { ! e2e_shown "$1"; }

# e2e_open_from_menu KEY...: a right click on the controller opens the main menu; once it is
# up, the keys walk it and Return chooses. After a Right the rest waits until its submenu is up.
# The controller is looked up each time: a change of its floating makes a new native window.
e2e_open_from_menu() {
    local controller
    controller=$(e2e_window "^Sonarel Pro$")
    e2e_menu_at "$controller" 150 30 "$@"
}

# e2e_menu_at WINDOW X Y KEY...: a right click at the point of the window opens a menu; the keys
# walk it as e2e_open_from_menu's do and Return chooses.
e2e_menu_at() {
    local windows key
    windows=$(e2e_app_windows)
    e2e_click "$1" "$2" "$3" 1 3
    e2e_until 5 "a right click at $2,$3 of window $1 opened no menu" e2e_more_windows "$windows"
    shift 3
    for key in "$@"; do
        if [ "$key" != Right ]; then
            xdotool key "$key"
            continue
        fi
        windows=$(e2e_app_windows)
        xdotool key Right
        e2e_until 5 "Right opened no submenu" e2e_more_windows "$windows"
    done
    xdotool key Return
}

# e2e_open_preferences: the controller's menu button (right of the strip above the status
# display), then the application menu's Preferences item; prints the preferences window. A
# change of the controller's floating makes a new native window: it is looked up each time.
e2e_open_preferences() {
    local windows controller
    controller=$(e2e_window "^Sonarel Pro$")
    windows=$(e2e_app_windows)
    e2e_click "$controller" 152 52
    e2e_until 3 "the menu button opened no menu" e2e_more_windows "$windows"
    e2e_screenshot menu_button_menu
    xdotool key --delay 150 Down Right Down Return
    e2e_window "^Preferences"
}

# e2e_prefs_tab PREFS TAB: a click on a tab of the preferences (General, Source, Saving,
# Format, Effects), and a wait until it is drawn.
e2e_prefs_tab() {
    local x y w h before at
    case $2 in
    General) at=30 ;; Source) at=95 ;; Saving) at=170 ;; Format) at=245 ;;
    Effects) at=320 ;;
    *) e2e_fail "no preferences tab $2" ;;
    esac
    read -r x y w h < <(e2e_geometry "$1")
    before=$(e2e_region_sum "$x" $((y + 40)) "$w" 200)
    e2e_click "$1" "$at" 23
    tab_drawn() { [ "$(e2e_region_sum "$x" $((y + 40)) "$w" 200)" != "$before" ]; }
    e2e_until 3 "the $2 tab did not come up" tab_drawn
    e2e_settled "$1"
}

# e2e_sound_settings PREFS: the Format tab's Settings... button; prints the sound settings.
e2e_sound_settings() {
    e2e_click "$1" 278 123
    local dialog
    dialog=$(e2e_window "^Sound Settings" 10)
    e2e_settled "$dialog"
    echo "$dialog"
}

# e2e_choose POPUP_X POPUP_Y TEXT WINDOW: opens the pop-up at the point of the window with a
# click and picks the first item that starts with TEXT (no space: a space takes the item under
# the pointer).
e2e_choose() {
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

# e2e_geometry WINDOW: "X Y WIDTH HEIGHT" of the window on the display.
e2e_geometry() {
    xdotool getwindowgeometry --shell "$1" |
        awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}'
}

# e2e_spot_sum WINDOW X Y: a checksum of the 14 x 14 pixels around the point of the window (a
# check box, say), drawn with the pointer away from it, once two looks a tenth apart agree.
e2e_spot_sum() {
    local X Y last= now= _
    eval "$(xdotool mousemove --window "$1" "$2" "$3" getmouselocation --shell)"
    xdotool mousemove --window "$1" "$2" -12
    for _ in $(seq 1 30); do
        now=$(e2e_region_sum $((X - 7)) $((Y - 7)) 14 14)
        [ "$now" = "$last" ] && break
        last=$now
        sleep 0.1
    done
    echo "$now"
}

# e2e_sized WINDOW WIDTH HEIGHT: succeeds when the window has that size.
e2e_sized() { [ "$(e2e_geometry "$1" | cut -d' ' -f3-)" = "$2 $3" ]; }

# e2e_click WINDOW X Y [REPEAT [BUTTON]]: moves the pointer to the point of the window and
# clicks (the left button unless told).
e2e_click() {
    xdotool mousemove --window "$1" "$2" "$3" sleep 0.1 click --repeat "${4:-1}" --delay 120 "${5:-1}"
}

# e2e_drag WINDOW X Y TO_X TO_Y: presses at the point, moves in steps and releases.
e2e_drag() {
    local step
    xdotool mousemove --window "$1" "$2" "$3" sleep 0.1 mousedown 1
    for step in 1 2 3 4 5; do
        xdotool mousemove --window "$1" $(($2 + ($4 - $2) * step / 5)) $(($3 + ($5 - $3) * step / 5)) sleep 0.05
    done
    xdotool mouseup 1
}

# e2e_rms FILE START LENGTH: the RMS amplitude sox finds in that part of the decoded file.
e2e_rms() {
    local wav=$E2E_HOME/part.$$.wav
    ffmpeg -v error -y -ss "$2" -t "$3" -i "$1" -ac 1 -ar 44100 -f wav "$wav"
    sox "$wav" -n stat 2>&1 | sed -n 's/^RMS[[:space:]]*amplitude:[[:space:]]*//p'
    rm -f "$wav"
}

# e2e_input_rms: the RMS amplitude of the test input itself (the sine source read directly for
# two seconds, the first left to settle).
e2e_input_rms() {
    local raw=$E2E_HOME/input.$$.raw
    parec -d sonarel_sine --raw --format=float32le --channels=1 --rate=44100 2>/dev/null |
        head -c $((44100 * 4 * 2)) >"$raw" || true
    sox -t raw -e floating-point -b 32 -r 44100 -c 1 "$raw" -n trim 1 stat 2>&1 |
        sed -n 's/^RMS[[:space:]]*amplitude:[[:space:]]*//p'
    rm -f "$raw"
}

# e2e_duration FILE: the duration ffprobe reads from the file's container, in seconds.
e2e_duration() {
    ffprobe -v error -show_entries format=duration -of csv=p=0 "$1"
}

# e2e_within VALUE LOW HIGH: succeeds when LOW <= VALUE <= HIGH.
e2e_within() {
    awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v >= lo && v <= hi) }'
}

# e2e_quiet_windows FILE START END [FLOOR]: how many 50 ms windows of the decoded file between
# START and END seconds have an RMS amplitude below FLOOR (default 0.1); a tone that breaks up
# leaves such windows where it skipped.
e2e_quiet_windows() {
    local raw=$E2E_HOME/windows.$$.raw
    ffmpeg -v error -y -i "$1" -ac 1 -ar 44100 -f f32le "$raw"
    python3 - "$raw" "$2" "$3" "${4:-0.1}" <<'PY'
import array, math, sys
samples = array.array("f")
with open(sys.argv[1], "rb") as f:
    samples.frombytes(f.read())
start, end, floor = float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
window = 2205  # 50 ms at 44,100 Hz
quiet = 0
for first in range(int(start * 44100), min(int(end * 44100), len(samples)) - window + 1, window):
    part = samples[first:first + window]
    if math.sqrt(sum(x * x for x in part) / window) < floor:
        quiet += 1
print(quiet)
PY
    rm -f "$raw"
}

# e2e_hog: a busy loop at normal priority on every processor but one until the test ends, as
# a machine busy with other work.
e2e_hog() {
    local i
    for ((i = 1; i < $(nproc); i++)); do
        (while :; do :; done) &
        E2E_PIDS+=("$!")
    done
}

# e2e_tone_frequency FILE [START]: the rough frequency sox finds in one decoded second.
e2e_tone_frequency() {
    local wav=$E2E_HOME/second.$$.wav
    ffmpeg -v error -y -ss "${2:-1}" -t 1 -i "$1" -ac 1 -ar 44100 -f wav "$wav"
    sox "$wav" -n stat 2>&1 | sed -n 's/^Rough[[:space:]]*frequency:[[:space:]]*//p'
    rm -f "$wav"
}

# e2e_set_defaults KEY=VALUE...: sets keys of the application's settings, and with session.KEY
# keys of the default session stored there (the application stores one at its first start and
# must not be running): texts, or true and false for flags.
e2e_set_defaults() {
    python3 - "$XDG_CONFIG_HOME/com.kestrovasw.SonarelPro.plist" "$@" <<'PY'
import plistlib
import sys

path = sys.argv[1]
with open(path, "rb") as f:
    defaults = plistlib.load(f)
archive = plistlib.loads(defaults["DefaultSession"])
objects = archive["$objects"]
session = objects[archive["$top"]["root"].data]


def value(text, table):
    if text in ("true", "false"):
        return text == "true"
    if table is session:
        objects.append(text)
        return plistlib.UID(len(objects) - 1)
    return text


for pair in sys.argv[2:]:
    key, text = pair.split("=", 1)
    table = defaults
    if key.startswith("session."):
        key, table = key[len("session."):], session
    table[key] = value(text, table)
defaults["DefaultSession"] = plistlib.dumps(archive, fmt=plistlib.FMT_BINARY)
with open(path, "wb") as f:
    plistlib.dump(defaults, f)
PY
}

# e2e_default_player: a stand-in for the desktop's default audio player, registered for the
# audio types in the test's home; it appends each file it is asked to open to $E2E_HOME/played.
e2e_default_player() {
    local types="audio/mpeg audio/x-aiff audio/aiff audio/mp4 audio/x-m4a video/quicktime" t
    mkdir -p "$E2E_HOME/bin" "$XDG_DATA_HOME/applications"
    printf '#!/bin/sh\nfor f in "$@"; do printf "%%s\\n" "$f" >>"%s/played"; done\n' \
        "$E2E_HOME" >"$E2E_HOME/bin/e2e-player"
    chmod +x "$E2E_HOME/bin/e2e-player"
    printf '[Desktop Entry]\nType=Application\nName=Test Player\nExec=%s %%F\nMimeType=%s;\n' \
        "$E2E_HOME/bin/e2e-player" "${types// /;}" >"$XDG_DATA_HOME/applications/e2e-player.desktop"
    {
        echo "[Default Applications]"
        for t in $types; do echo "$t=e2e-player.desktop"; done
    } >"$XDG_CONFIG_HOME/mimeapps.list"
}

# e2e_stop_app: ends the application with SIGTERM, as the desktop does at logout, and waits.
e2e_stop_app() {
    kill -TERM "$E2E_APP_PID" 2>/dev/null || true
    local _
    for _ in $(seq 1 300); do
        kill -0 "$E2E_APP_PID" 2>/dev/null || return 0
        sleep 0.1
    done
    e2e_fail "the application did not end within 30 s of SIGTERM"
}

# e2e_session_file [NAME]: the default session the application stored in its preferences at its
# first start, written as a session file into the sessions folder (default name Sonarel_1.snrl)
# that names its recordings itself instead of asking for each name; prints its path. The
# application must have run once in this home.
e2e_session_file() {
    local name=${1:-Sonarel_1.snrl}
    local folder="$XDG_DATA_HOME/Sonarel Pro/Sessions"
    mkdir -p "$folder"
    python3 - "$XDG_CONFIG_HOME/com.kestrovasw.SonarelPro.plist" "$folder/$name" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    defaults = plistlib.load(f)
archive = plistlib.loads(defaults["DefaultSession"])
root = archive["$objects"][archive["$top"]["root"].data]
root["SpecifyFileName"] = False
with open(sys.argv[2], "wb") as f:
    f.write(plistlib.dumps(archive, fmt=plistlib.FMT_BINARY))
PY
    echo "$folder/$name"
}

# e2e_library_lists FILE [PLAYLIST]: the music library's file lists the file as one track (and,
# when given, in that playlist); prints the track's id.
e2e_library_lists() {
    python3 - "$HOME/Music/iTunes/iTunes Music Library.xml" "$1" "${2:-}" <<'PY' ||
import plistlib
import sys
import urllib.parse

with open(sys.argv[1], "rb") as f:
    library = plistlib.load(f)
track = [t for t in library["Tracks"].values()
         if urllib.parse.unquote(urllib.parse.urlparse(t["Location"]).path) == sys.argv[2]]
assert len(track) == 1, library["Tracks"]
if sys.argv[3]:
    lists = {p["Name"]: [i["Track ID"] for i in p.get("Playlist Items", [])]
             for p in library["Playlists"]}
    assert track[0]["Track ID"] in lists[sys.argv[3]], lists
print("listed as track", track[0]["Track ID"])
PY
        e2e_fail "the library does not list $1${2:+ in $2}"
}

# e2e_scheduling_home APP OSASCRIPT: e2e_home with a tone playing and the default session stored
# by a first start of the application, which has ended again; E2E_RECORDINGS is where the
# default session delivers, E2E_CALENDAR the file of the sessions calendar.
e2e_scheduling_home() {
    e2e_home "$1" "$2"
    export SONAREL_APP=/nonexistent
    e2e_tone
    E2E_RECORDINGS="$HOME/Music/Sonarel Pro Recordings"
    E2E_CALENDAR="$XDG_DATA_HOME/Calendars/Sonarel Pro Recording Sessions.ics"
    e2e_start_app
    e2e_stop_app
}

# e2e_ical STATEMENT: tells the calendar program the statement; prints its answer.
e2e_ical() {
    "$E2E_OSA" -e "tell application \"iCal\" to $1"
}

# e2e_date_text SECONDS [ZONE]: the Unix time as the calendar's script reads dates, on the
# clock of ZONE (default the machine's own).
e2e_date_text() {
    if [ -n "${2:-}" ]; then
        TZ=$2 e2e_date_text "$1"
    else
        LC_ALL=C date -d "@$1" '+%A, %B %d, %Y %I:%M:%S %p'
    fi
}

# e2e_schedule_event SESSION START END [RULE [ZONE]]: an event of the sessions calendar from
# START to END (Unix times, typed on ZONE's clock) whose alarm opens the session file, made
# through the calendar's script interface, and the session file told its event, as scheduling
# from the sessions window leaves it; prints the event's UID.
e2e_schedule_event() {
    local uid
    e2e_ical "createsonarelcalendar" >/dev/null
    uid=$(e2e_ical "makeneweventextra {\"$(basename "$1")\", \"$(basename "$1")\", \"$1\", \
\"$(e2e_date_text "$2" "${5:-}")\", \"$(e2e_date_text "$3" "${5:-}")\", {}, \"${4:-}\"}" |
        sed 's/,.*//')
    [ -n "$uid" ] || e2e_fail "the calendar made no event for $1"
    python3 - "$1" "$uid" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    archive = plistlib.load(f)
root = archive["$objects"][archive["$top"]["root"].data]
archive["$objects"].append(sys.argv[2])
root["EventID"] = plistlib.UID(len(archive["$objects"]) - 1)
with open(sys.argv[1], "wb") as f:
    plistlib.dump(archive, f, fmt=plistlib.FMT_BINARY)
PY
    echo "$uid"
}

# e2e_recording_starts UNTIL [STATE]: polls the application's state from STATE (default
# pending) until the Unix time UNTIL and the end of a recording then under way; prints the
# time of each start of a recording, one a line.
e2e_recording_starts() {
    local previous=${2:-pending} state
    while [ "$(date +%s)" -le "$1" ] || [ "$previous" = recording ]; do
        state=$(e2e_tell "get state" 2>/dev/null) || state=
        [ "$state" = recording ] && [ "$previous" != recording ] && date +%s.%N
        [ -n "$state" ] && previous=$state
        sleep 0.1
    done
    return 0
}

# e2e_records_once_from START LENGTH FOLDER: the application, started and idle, records once,
# beginning within 2 s of the Unix time START, and delivers one recording of LENGTH seconds to
# FOLDER.
e2e_records_once_from() {
    local began early
    mapfile -t began < <(e2e_recording_starts $(($1 + $2 + 4)) idle)
    echo "recordings began at: ${began[*]:-none}"
    [ ${#began[@]} -eq 1 ] || e2e_fail "${#began[@]} recordings began, not one"
    early=$(awk -v a="${began[0]}" -v b="$1" 'BEGIN { print a - b }')
    e2e_within "$early" -2 2 ||
        e2e_fail "recorded from $(date -d "@${began[0]}" +%T.%N), not $(date -d "@$1" +%T)"
    e2e_delivered_once "$3" "$2"
}

# e2e_delivered_once FOLDER LENGTH: once the application is idle, the one recording in FOLDER
# is delivered and lasts LENGTH seconds (within 1 s).
e2e_delivered_once() {
    local file= _ d
    e2e_wait_state idle 30
    for _ in $(seq 1 100); do
        file=$(find "$1" -type f 2>/dev/null | head -1)
        [ -n "$file" ] && break
        sleep 0.1
    done
    [ -n "$file" ] || e2e_fail "no recording was delivered"
    [ "$(find "$1" -type f | wc -l)" -eq 1 ] || e2e_fail "more than one recording"
    d=$(e2e_duration "$file")
    echo "delivered $(basename "$file"): $d s"
    e2e_within "$d" "$(awk -v l="$2" 'BEGIN { print l - 1 }')" \
        "$(awk -v l="$2" 'BEGIN { print l + 1 }')" || e2e_fail "duration $d s, not $2 s"
}

# e2e_stop_saved: stops the running recording, waits until it is delivered and prints the saved
# path, which must name a file.
e2e_stop_saved() {
    e2e_tell "stop recording" >/dev/null
    e2e_wait_state idle
    local saved
    saved=$(e2e_tell "get saved path")
    [ -f "$saved" ] || e2e_fail "no file at the saved path '$saved'"
    echo "$saved"
}
