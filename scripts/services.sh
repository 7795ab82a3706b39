#!/usr/bin/env bash
# Starts and stops the services the integration and end-to-end tests need:
# a private PulseAudio server with a null sink and a sine source, and an Xvfb display.
#   source scripts/services.sh; services_start; ...; services_stop
# Everything lives in a private runtime folder, so nothing of the user's session is touched.

services_start() {
    SONAREL_SERVICES_DIR=$(mktemp -d "${TMPDIR:-/tmp}/sonarel-services.XXXXXX")
    export SONAREL_SERVICES_DIR
    chmod 700 "$SONAREL_SERVICES_DIR"

    # PulseAudio, private to this run.
    export PULSE_RUNTIME_PATH="$SONAREL_SERVICES_DIR/pulse"
    export PULSE_STATE_PATH="$SONAREL_SERVICES_DIR/pulse-state"
    export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
    mkdir -p "$PULSE_RUNTIME_PATH" "$PULSE_STATE_PATH"
    cat >"$SONAREL_SERVICES_DIR/pulse.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native
load-module module-null-sink sink_name=sonarel_null sink_properties=device.description=Sonarel_Null_Output
load-module module-null-sink sink_name=sonarel_null2 sink_properties=device.description=Sonarel_Second_Output
load-module module-sine-source source_name=sonarel_sine frequency=1000 rate=44100
set-default-sink sonarel_null
set-default-source sonarel_sine
PA
    if command -v pulseaudio >/dev/null 2>&1; then
        services_pulse_launch
    fi

    # Xvfb on a free display number.
    if command -v Xvfb >/dev/null 2>&1; then
        for n in $(seq 90 120); do
            [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { SONAREL_DISPLAY_NUM=$n; break; }
        done
        Xvfb ":$SONAREL_DISPLAY_NUM" -screen 0 1280x800x24 -nolisten tcp \
            >"$SONAREL_SERVICES_DIR/xvfb.log" 2>&1 &
        SONAREL_XVFB_PID=$!
        export DISPLAY=":$SONAREL_DISPLAY_NUM"
        # The socket appears before the server accepts connections: wait for an answer.
        for _ in $(seq 1 100); do
            xdpyinfo >/dev/null 2>&1 && break
            sleep 0.1
        done
    fi
    export QT_QPA_PLATFORM=offscreen
}

services_stop() {
    [ -n "${SONAREL_PULSE_PID:-}" ] && kill "$SONAREL_PULSE_PID" 2>/dev/null && wait "$SONAREL_PULSE_PID" 2>/dev/null
    services_pulse_end
    [ -n "${SONAREL_XVFB_PID:-}" ] && kill "$SONAREL_XVFB_PID" 2>/dev/null && wait "$SONAREL_XVFB_PID" 2>/dev/null
    [ -n "${SONAREL_SERVICES_DIR:-}" ] && rm -rf "$SONAREL_SERVICES_DIR"
    return 0
}

# services_pulse_launch: the private PulseAudio server with the configuration services_start
# wrote, in the services folder as its home; returns once it answers. Its pid is in SONAREL_PULSE_PID and in the services folder, so
# that a server started again by a test (services_restart_pulse) is also ended at the stop.
services_pulse_launch() {
    # Not in the home of whichever test asks: a test ends what runs in its home.
    HOME=$SONAREL_SERVICES_DIR pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
        --log-level=error -F "$SONAREL_SERVICES_DIR/pulse.pa" \
        >>"$SONAREL_SERVICES_DIR/pulse.log" 2>&1 &
    SONAREL_PULSE_PID=$!
    echo "$SONAREL_PULSE_PID" >"$SONAREL_SERVICES_DIR/pulse.pid"
    for _ in $(seq 1 50); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
    done
    if ! pactl info >/dev/null 2>&1; then
        echo "warning: PulseAudio did not start; see $SONAREL_SERVICES_DIR/pulse.log" >&2
        cat "$SONAREL_SERVICES_DIR/pulse.log" >&2 || true
    fi
}

# services_pulse_end: ends the private PulseAudio server last launched, when it still runs, and
# waits until it has ended (also when another shell launched it).
services_pulse_end() {
    local pid
    pid=$(cat "${SONAREL_SERVICES_DIR:-/nonexistent}/pulse.pid" 2>/dev/null) || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
}

# services_restart_pulse: after a test ended the private PulseAudio server (TERM or KILL), a
# new one on the same socket with the same configuration.
services_restart_pulse() {
    services_pulse_end
    services_pulse_launch
}
