#!/usr/bin/env bash
# What a launch costs with many saved sessions and a long history: the real application started
# in a temporary home on the test display (or the caller's), with its own sound server; the time
# from its start until it answers its first script, and its resident memory then (and at its
# peak). Each row is launched once first, as after a backup is restored or a folder synced (the
# session files, made by another writer without their codes, get them), and that launch's time
# and how many session files it wrote again (another inode, time or size) are printed; then it
# is launched RUNS times and the median is printed. A final check: those later launches left
# every session file as it was (same file, same time).
#   bench/launch_cost.sh BUILD_DIR [RUNS]
# Rows: 0, 1000 and 10000 sessions with the sessions window closed, 10000 with it open, and
# 50000 stored history entries (files that exist, so that every entry is one to keep).
set -euo pipefail
source "$(dirname "$0")/app_bench_lib.sh"
bench_services "${1:?usage: launch_cost.sh BUILD_DIR [RUNS]}"
RUNS=${2:-3}

# make_sessions N: N session files made from the default session of the first start, each
# with its own ID and description.
make_sessions() {
    python3 - "$XDG_CONFIG_HOME/com.kestrovasw.SonarelPro.plist" \
        "$XDG_DATA_HOME/Sonarel Pro/Sessions" "$1" <<'PY'
import os, plistlib, sys
with open(sys.argv[1], "rb") as f:
    defaults = plistlib.load(f)
archive = plistlib.loads(defaults["DefaultSession"])
objects = archive["$objects"]
root = objects[archive["$top"]["root"].data]
folder, count = sys.argv[2], int(sys.argv[3])
os.makedirs(folder, exist_ok=True)
objects.append("")
text = len(objects) - 1
root["Description"] = plistlib.UID(text)
for n in range(1, count + 1):
    objects[text] = "Session %05d" % ((n * 7919) % count)
    root["SessionID"] = n
    with open(os.path.join(folder, "Sonarel_%X.snrl" % n), "wb") as f:
        f.write(plistlib.dumps(archive, fmt=plistlib.FMT_BINARY))
PY
}

# make_history N: N stored history entries naming 100 recordings that exist.
make_history() {
    mkdir -p "$E2E_HOME/Recordings"
    python3 - "$XDG_CONFIG_HOME/com.kestrovasw.SonarelPro.plist" "$E2E_HOME/Recordings" "$1" <<'PY'
import os, plistlib, sys
path, folder, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
files = []
for i in range(100):
    name = os.path.join(folder, "take %03d.aiff" % i)
    with open(name, "wb") as f:
        f.write(b"\0" * 4096)
    files.append(name)
with open(path, "rb") as f:
    defaults = plistlib.load(f)
defaults["HistoryEntries"] = [{"SR_File_Path": files[i % 100]} for i in range(count)]
with open(path, "wb") as f:
    plistlib.dump(defaults, f, fmt=plistlib.FMT_BINARY)
PY
}

# session_files_state: every session file's inode, modification time and size.
session_files_state() {
    find "$XDG_DATA_HOME/Sonarel Pro/Sessions" -name '*.snrl' -printf '%i %T@ %s %p\n' | sort -k4
}

# row TITLE SESSIONS HISTORY [KEY=VALUE...]: one row of the table.
row() {
    local title=$1 sessions=$2 history=$3
    shift 3
    (
        e2e_home "$BENCH_APP" "$BENCH_OSA"
        bench_launch
        e2e_stop_app
        [ "$sessions" -gt 0 ] && make_sessions "$sessions"
        [ "$history" -gt 0 ] && make_history "$history"
        [ $# -gt 0 ] && e2e_set_defaults "$@"
        local made before times=() rss=() peak=()
        made=$(session_files_state)
        bench_launch
        local first=$BENCH_LAUNCH
        e2e_stop_app
        before=$(session_files_state)
        local rewritten
        rewritten=$(comm -13 <(echo "$made") <(echo "$before") | grep -c . || true)
        for _ in $(seq 1 "$RUNS"); do
            bench_launch
            times+=("$BENCH_LAUNCH")
            rss+=("$(bench_rss_mib "$E2E_APP_PID")")
            peak+=("$(bench_rss_mib "$E2E_APP_PID" VmHWM)")
            e2e_stop_app
        done
        local untouched=yes
        [ "$(session_files_state)" = "$before" ] || untouched=NO
        printf '%-34s %9s %13s %10s %9s %9s %10s\n' "$title" "$first" "$rewritten" \
            "$(bench_median "${times[@]}")" "$(bench_median "${rss[@]}")" \
            "$(bench_median "${peak[@]}")" "$untouched"
    )
}

printf '%-34s %9s %13s %10s %9s %9s %10s\n' "launch" "first s" "first rewrote" "median s" \
    "RSS MiB" "peak MiB" "files kept"
row "empty home" 0 0
row "1000 sessions" 1000 0
row "10000 sessions" 10000 0
row "10000 sessions, window open" 10000 0 SRSessionsWindowVisible=true
row "50000 history entries" 0 50000
