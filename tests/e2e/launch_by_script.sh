#!/usr/bin/env bash
# A script that tells the application while it is not running starts it (the program named by
# SONAREL_APP) and gets its answer; the application then ends on SIGTERM.
set -euo pipefail
app=$(realpath "$1")
osa=$2

home=$(mktemp -d)
cleanup() {
    for p in $(app_pids); do kill -KILL "$p" 2>/dev/null || true; done
    rm -rf "$home"
}
# The application started for this test: its program, with this test's home.
app_pids() {
    local d
    for d in /proc/[0-9]*; do
        [ "$(readlink "$d/exe" 2>/dev/null)" = "$app" ] || continue
        tr '\0' '\n' <"$d/environ" 2>/dev/null | grep -qx "HOME=$home" && echo "${d#/proc/}"
    done
    return 0
}
trap cleanup EXIT

export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
export XDG_RUNTIME_DIR=$home/run TMPDIR=$home/tmp
export QT_QPA_PLATFORM=offscreen SONAREL_AUDIO_BACKEND=fake SONAREL_APP=$app
mkdir -p "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"

[ -z "$(app_pids)" ] || { echo "FAIL: the application runs already" >&2; exit 1; }
state=$("$osa" -e 'tell application "Sonarel Pro" to get state')
[ "$state" = idle ] || { echo "FAIL: state is '$state', not idle" >&2; exit 1; }
pids=$(app_pids)
[ -n "$pids" ] || { echo "FAIL: no application was started" >&2; exit 1; }
kill -TERM $pids
for _ in $(seq 1 100); do
    [ -z "$(app_pids)" ] && break
    sleep 0.1
done
[ -z "$(app_pids)" ] || { echo "FAIL: the application did not end on SIGTERM" >&2; exit 1; }
echo "launched, answered '$state', ended"
