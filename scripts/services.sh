#!/usr/bin/env bash
# Starts and stops the services the integration and end-to-end tests need: a private sound
# server with two null sinks and a 1000 Hz input, and an Xvfb display.
#   source scripts/services.sh; services_start [LANES]; ...; services_stop
# LANES (default 1) sets of them are started, each with its own display and sound server in its
# own folder, so that tests which would collide on one set run at once, each on a set of its own.
# services_start writes a ctest resource spec file naming the lanes, exports its path as
# SONAREL_LANES and leaves this shell on lane 0; scripts/in-lane.sh moves a test's command onto
# the lane that ctest gave it:
#   ctest --resource-spec-file "$SONAREL_LANES" ...
# SONAREL_SOUND_SERVER chooses the sound server: pulseaudio (the default) or pipewire (with its
# session manager and its PulseAudio-compatible server, as most desktops run it). Either way the
# tests reach it through PULSE_SERVER and find the same outputs and input:
#   sonarel_null (the default output), sonarel_null2, and sonarel_sine (the default input).
# The servers run with their stock settings, as on a user's machine.
# Everything lives in a private runtime folder, so nothing of the user's session is touched.

services_start() {
    local lanes=${1:-1} i
    SONAREL_SERVICES_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/sonarel-services.XXXXXX")
    export SONAREL_SERVICES_ROOT
    chmod 700 "$SONAREL_SERVICES_ROOT"
    for ((i = 0; i < lanes; i++)); do
        export SONAREL_SERVICES_DIR=$SONAREL_SERVICES_ROOT/lane-$i
        mkdir -m 700 "$SONAREL_SERVICES_DIR"
        services_sound_start
        services_display_start
    done
    _services_lanes_spec "$lanes"
    services_lane 0
    export QT_QPA_PLATFORM=offscreen
}

services_stop() {
    local lane
    for lane in $(services_lanes); do
        services_lane "$lane"
        services_sound_stop
        services_display_stop
    done
    [ -n "${SONAREL_SERVICES_ROOT:-}" ] && rm -rf "$SONAREL_SERVICES_ROOT"
    return 0
}

# services_lanes: the numbers of the lanes started, one a line.
services_lanes() {
    local dir
    for dir in "${SONAREL_SERVICES_ROOT:-/nonexistent}"/lane-*; do
        [ -d "$dir" ] && echo "${dir##*/lane-}"
    done
    return 0
}

# services_lane N: this shell on lane N: its folder, its sound server and its display.
services_lane() {
    # shellcheck source=/dev/null
    source "$SONAREL_SERVICES_ROOT/lane-$1/env"
}

# services_sound_switch SERVER: every lane's sound server replaced by SERVER (pulseaudio or
# pipewire) with the same outputs and input; this shell is left on lane 0.
services_sound_switch() {
    local lane
    for lane in $(services_lanes); do
        services_lane "$lane"
        services_sound_stop
        SONAREL_SOUND_SERVER=$1 services_sound_start
    done
    services_lane 0
}

# The lanes as ctest resources: one "lane" of one slot each; a test asks for one with the
# RESOURCE_GROUPS property "lane:1".
_services_lanes_spec() {
    local i ids=()
    for ((i = 0; i < $1; i++)); do
        ids+=("{\"id\": \"$i\", \"slots\": 1}")
    done
    local IFS=,
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"lane": [%s]}]}\n' "${ids[*]}" \
        >"$SONAREL_SERVICES_ROOT/lanes.json"
    export SONAREL_LANES=$SONAREL_SERVICES_ROOT/lanes.json
}

# What a command needs to reach the current lane's services, kept in the lane's folder.
_services_lane_env() {
    local v
    for v in SONAREL_SERVICES_DIR PULSE_RUNTIME_PATH PULSE_STATE_PATH PULSE_SERVER \
        PIPEWIRE_RUNTIME_DIR DISPLAY; do
        if [ -n "${!v:-}" ]; then
            printf 'export %s=%q\n' "$v" "${!v}"
        else
            printf 'unset %s\n' "$v"
        fi
    done >"$SONAREL_SERVICES_DIR/env"
}

# _services_started PID: a process started with the sound server, ended with it.
_services_started() {
    echo "$1" >>"$SONAREL_SERVICES_DIR/sound.pids"
}

# _services_end PID: ends the process and waits until it has ended (also when another shell
# started it, so that it is no child to wait for here).
_services_end() {
    local _
    kill "$1" 2>/dev/null || return 0
    wait "$1" 2>/dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
}

# services_sound_start: the sound server of SONAREL_SOUND_SERVER with the test outputs and input.
services_sound_start() {
    export PULSE_RUNTIME_PATH="$SONAREL_SERVICES_DIR/pulse"
    export PULSE_STATE_PATH="$SONAREL_SERVICES_DIR/pulse-state"
    export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
    mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
    chmod 700 "$PULSE_RUNTIME_PATH"
    rm -f "$SONAREL_SERVICES_DIR/sound.pids"
    case ${SONAREL_SOUND_SERVER:-pulseaudio} in
    pulseaudio) _services_pulseaudio_start ;;
    pipewire) _services_pipewire_start ;;
    *)
        echo "unknown SONAREL_SOUND_SERVER '$SONAREL_SOUND_SERVER' (pulseaudio or pipewire)" >&2
        return 1
        ;;
    esac
    if _services_wait_sound_server; then
        _services_sound_devices
    else
        echo "warning: the sound server did not start; see $SONAREL_SERVICES_DIR/*.log" >&2
        cat "$SONAREL_SERVICES_DIR"/*.log >&2 2>/dev/null || true
    fi
    _services_lane_env
}

# services_sound_stop: ends the sound server and everything started with it, last started first,
# and clears its runtime folders, so that either server can be started again in their place.
services_sound_stop() {
    local pid
    for pid in $(tac "${SONAREL_SERVICES_DIR:-/nonexistent}/sound.pids" 2>/dev/null); do
        _services_end "$pid"
    done
    rm -f "${SONAREL_SERVICES_DIR:-/nonexistent}/sound.pids"
    # A PulseAudio server that a test started again was started by another shell.
    services_pulse_end
    # Only the folders of this run: the variables may name a user's own when it never started.
    [ -n "${SONAREL_SERVICES_DIR:-}" ] &&
        rm -rf "$SONAREL_SERVICES_DIR/pulse" "$SONAREL_SERVICES_DIR/pipewire" \
            "$SONAREL_SERVICES_DIR/pulse.pid"
    [ "${PIPEWIRE_RUNTIME_DIR:-}" = "${SONAREL_SERVICES_DIR:-}/pipewire" ] &&
        unset PIPEWIRE_RUNTIME_DIR
    [ -d "${SONAREL_SERVICES_DIR:-/nonexistent}" ] && _services_lane_env
    return 0
}

_services_pulseaudio_start() {
    command -v pulseaudio >/dev/null 2>&1 || return 0
    cat >"$SONAREL_SERVICES_DIR/pulse.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native
PA
    services_pulse_launch
    _services_started "$(cat "$SONAREL_SERVICES_DIR/pulse.pid")"
}

# services_pulse_launch: the private PulseAudio server with the configuration written at the
# start. Its home is the services folder, since a test ends whatever runs in its own home; its
# pid is kept there, so that a server a test started again is ended at the stop too.
services_pulse_launch() {
    HOME=$SONAREL_SERVICES_DIR pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
        --log-target=stderr --log-level=error -F "$SONAREL_SERVICES_DIR/pulse.pa" \
        >>"$SONAREL_SERVICES_DIR/pulse.log" 2>&1 &
    echo "$!" >"$SONAREL_SERVICES_DIR/pulse.pid"
}

# services_pulse_end: ends the private PulseAudio server last launched, when it still runs, and
# waits until it has ended (also when another shell launched it).
services_pulse_end() {
    local pid
    pid=$(cat "${SONAREL_SERVICES_DIR:-/nonexistent}/pulse.pid" 2>/dev/null) || return 0
    _services_end "$pid"
}

# services_restart_pulse: after a test ended the private PulseAudio server (TERM or KILL), a new
# one on the same socket with the same outputs and input.
services_restart_pulse() {
    services_pulse_end
    services_pulse_launch
    if _services_wait_sound_server; then
        _services_sound_devices
    else
        echo "warning: PulseAudio did not start again; see $SONAREL_SERVICES_DIR/pulse.log" >&2
    fi
}

# PipeWire, its session manager (which links streams to devices) and its PulseAudio server, each
# with the configuration its package installs. The session manager needs a session bus, so the
# run gets one of its own; its state (remembered defaults and volumes) lives in the run's folder.
_services_pipewire_start() {
    command -v pipewire >/dev/null 2>&1 || return 0
    local dir=$SONAREL_SERVICES_DIR
    export PIPEWIRE_RUNTIME_DIR="$dir/pipewire"
    mkdir -p "$PIPEWIRE_RUNTIME_DIR" "$dir/pipewire-state" "$dir/pipewire-config"
    chmod 700 "$PIPEWIRE_RUNTIME_DIR"
    local bus="unix:path=$dir/session-bus"
    dbus-daemon --session --nofork --nopidfile --address="$bus" >"$dir/dbus.log" 2>&1 &
    _services_started "$!"
    local env=(env DBUS_SESSION_BUS_ADDRESS="$bus" XDG_STATE_HOME="$dir/pipewire-state"
        XDG_CONFIG_HOME="$dir/pipewire-config" XDG_RUNTIME_DIR="$PIPEWIRE_RUNTIME_DIR")
    "${env[@]}" pipewire >"$dir/pipewire.log" 2>&1 &
    _services_started "$!"
    local _
    for _ in $(seq 1 50); do
        [ -S "$PIPEWIRE_RUNTIME_DIR/pipewire-0" ] && break
        sleep 0.1
    done
    "${env[@]}" wireplumber >"$dir/wireplumber.log" 2>&1 &
    _services_started "$!"
    "${env[@]}" pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 &
    _services_started "$!"
}

_services_wait_sound_server() {
    local _
    for _ in $(seq 1 100); do
        pactl info >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# The test outputs and input. A server without a sine source gets a null sink that a tone plays
# into, remapped as a one-channel source: what it records is the same 1000 Hz tone at the same
# level (both channels at 0.354 add up to a peak of 0.5 in the server's mix to one channel).
_services_sound_devices() {
    pactl load-module module-null-sink sink_name=sonarel_null \
        sink_properties=device.description=Sonarel_Null_Output >/dev/null
    pactl load-module module-null-sink sink_name=sonarel_null2 \
        sink_properties=device.description=Sonarel_Second_Output >/dev/null
    if ! pactl load-module module-sine-source source_name=sonarel_sine frequency=1000 \
        rate=44100 >/dev/null 2>&1; then
        pactl load-module module-null-sink sink_name=sonarel_sine_tone \
            sink_properties=device.description=Sonarel_Sine_Tone >/dev/null
        sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 24:00:00 sine 1000 vol 0.354 |
            pacat --raw --rate=44100 --channels=2 --format=s16le --device=sonarel_sine_tone \
                >"$SONAREL_SERVICES_DIR/sine-tone.log" 2>&1 &
        _services_started "$!"
        pactl load-module module-remap-source source_name=sonarel_sine \
            master=sonarel_sine_tone.monitor channels=1 \
            source_properties=device.description=Sonarel_Sine >/dev/null
    fi
    # A session manager that is still starting takes the defaults only once it is up.
    local _
    for _ in $(seq 1 100); do
        pactl set-default-sink sonarel_null || true
        pactl set-default-source sonarel_sine || true
        [ "$(pactl get-default-sink 2>/dev/null)" = sonarel_null ] &&
            [ "$(pactl get-default-source 2>/dev/null)" = sonarel_sine ] && return 0
        sleep 0.1
    done
    echo "warning: the sound server did not take the test defaults" >&2
}

# Xvfb on a display number it finds free itself (other runs may start displays at the same
# time), the number kept in the lane's folder. It resets whenever its last client leaves, so
# each test starts on a display as new; scripts/in-lane.sh holds it for the test meanwhile.
services_display_start() {
    command -v Xvfb >/dev/null 2>&1 || return 0
    local dir=$SONAREL_SERVICES_DIR _
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" \
        >"$dir/xvfb.log" 2>&1 &
    echo "$!" >"$dir/xvfb.pid"
    for _ in $(seq 1 100); do
        [ -s "$dir/display" ] && break
        sleep 0.1
    done
    DISPLAY=":$(head -1 "$dir/display")"
    export DISPLAY
    # The number is told before the server accepts connections: wait for an answer.
    for _ in $(seq 1 100); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    _services_lane_env
}

services_display_stop() {
    local pid
    pid=$(cat "${SONAREL_SERVICES_DIR:-/nonexistent}/xvfb.pid" 2>/dev/null) || return 0
    _services_end "$pid"
    rm -f "$SONAREL_SERVICES_DIR/xvfb.pid"
}
