#!/usr/bin/env bash
# Reaching the running copy through its script socket, one row per run:
#   other_environment  clients whose runtime and temporary folders differ from the
#                      application's (another XDG_RUNTIME_DIR and TMPDIR, or no runtime
#                      folder and another TMPDIR) reach the running copy, and no second
#                      copy is started
#   slow_clients       40 clients that each send one byte of a request and stall do not keep a
#                      well-formed script out for more than 1 s
#   instance_flood     300 connections to the single-instance socket that send a byte and stall
#                      past its time limit: scripts are still answered, and the log is not
#                      flooded with warnings about reading closed connections
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
row=$3
export SONAREL_AUDIO_BACKEND=fake QT_QPA_PLATFORM=offscreen
# A client that finds no copy must not start one: the row is about reaching the running copy.
export SONAREL_APP=/nonexistent
e2e_start_app
socket="$XDG_RUNTIME_DIR/sonarel/Sonarel Pro.sock"

# stall_clients SOCKET COUNT SECONDS READY: COUNT connections that each send one byte and stall
# for SECONDS (READY is made once all have connected), then send another and close.
stall_clients() {
    python3 - "$@" <<'PY'
import socket, sys, time
path, count, seconds, ready = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
held = []
for _ in range(count):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(1)
    try:
        s.connect(path)
        s.send(b"\0")  # the first byte of a message, and nothing more
    except OSError:
        pass
    held.append(s)
open(ready, "w").close()
time.sleep(seconds)
for s in held:
    try:
        s.send(b"\0")
    except OSError:
        pass
    s.close()
PY
}

case $row in
other_environment)
    mkdir -p "$E2E_HOME/run2" "$E2E_HOME/tmp2"
    chmod 700 "$E2E_HOME/run2"
    e2e_tell "set current format to AIFF" >/dev/null
    for environment in "XDG_RUNTIME_DIR=$E2E_HOME/run2 TMPDIR=$E2E_HOME/tmp2" \
        "-u XDG_RUNTIME_DIR TMPDIR=$E2E_HOME/tmp2"; do
        # shellcheck disable=SC2086 # the words are env's arguments
        answer=$(env $environment "$E2E_OSA" -e 'tell application "Sonarel Pro"' \
            -e "get current format" -e "end tell" 2>&1) ||
            e2e_fail "a client with env $environment was not answered: $answer"
        echo "env $environment: $answer"
        [ "$answer" = AIFF ] || e2e_fail "the answer is not the running copy's: $answer"
    done
    copies=0
    for p in $(e2e_home_pids); do
        [ "$(readlink "/proc/$p/exe" 2>/dev/null || true)" = "$E2E_APP" ] && copies=$((copies + 1))
    done
    [ "$copies" = 1 ] || e2e_fail "$copies copies run"
    ;;
slow_clients)
    stall_clients "$socket" 40 120 "$E2E_HOME/held" &
    E2E_PIDS+=("$!")
    for _ in $(seq 1 100); do [ -e "$E2E_HOME/held" ] && break; sleep 0.05; done
    [ -e "$E2E_HOME/held" ] || e2e_fail "the slow clients did not connect"
    start=$(date +%s.%N)
    answered=
    while awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { exit !(b - a < 1.0) }'; do
        if state=$(e2e_tell "get state" 2>&1); then
            answered=$state
            break
        fi
        echo "refused: $state"
    done
    took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
    [ "$answered" = idle ] || e2e_fail "no script was answered within 1 s of the slow clients"
    echo "answered '$answered' $took s after the slow clients came"
    # Served again at once, as a client that comes back is.
    for n in 1 2 3; do
        [ "$(e2e_tell "get state")" = idle ] || e2e_fail "script $n was not answered"
    done
    ;;
instance_flood)
    instance=$(cat "$E2E_HOME/.cache/com.kestrovasw.SonarelPro/com.kestrovasw.SonarelPro.lock")
    stall_clients "$instance" 300 3 "$E2E_HOME/flooded"
    [ "$(e2e_tell "get state")" = idle ] || e2e_fail "the script was not answered after the flood"
    warnings=$(grep -c "device not open" "$E2E_HOME/app.log" || true)
    echo "warnings in the log: $warnings"
    [ "$warnings" = 0 ] || e2e_fail "the flood left $warnings warnings in the log"
    ;;
*)
    echo "unknown row $row" >&2
    exit 2
    ;;
esac
echo "PASS"
