#!/usr/bin/env bash
# A recording that something other than the user ends, one row per run, on the test sound
# server's sine source (1000 Hz):
#   kill9 FORMAT   the application is killed at a random moment of a recording into a folder:
#                  the next launch delivers what was recorded into that folder, having lost at
#                  most 0.5 s (AIFF, MP3) or 1 s (MOV, AAC), and the error log says where
#   term SIGNAL    SIGTERM or SIGINT: the recording is stopped and delivered, the application
#                  ends and leaves nothing of the recording in the temporary folder
#   kill9_early FORMAT  the application is killed 0.3 s into a recording: the next launch
#                  delivers no file that holds no audio; it recovers what holds some, or says
#                  once that the recording held none
#   kill9_volume   the application is killed during a recording that set the input's volume
#                  (60 % before it): the next launch gives the 60 % back; when the user set
#                  another volume meanwhile, that one stays
#   hup            SIGHUP: the application records on
#   unload         the recorded source goes away: a valid file, and the error log says why the
#                  recording stopped and where the file is
#   unload_output  the output whose sound is recorded goes away: the same, and the file holds
#                  only what that output played (a 440 Hz tone), not what the server would put
#                  in its place
#   term_server    the sound server ends (SIGTERM) during a recording: a valid file, and the
#                  error log says why the recording stopped and where the file is; once a new
#                  server runs, the same application lists its inputs and records again, from
#                  an input and from what the server plays
#   kill_server    the same with SIGKILL
#   start_no_server SOURCE  the sound server ends while the application is idle, then a script
#                  starts a recording from what the computer plays (SOURCE mac) or from an
#                  input (SOURCE input): the start is refused with the reason, in the answer
#                  and in the error log, and the state stays idle
#   new_default_input  a source plugged in and made the default input while the application
#                  runs, with an output's monitor the default input before: the application's
#                  reader of the output's monitor stays on it, and a recording from the new
#                  source holds all of its seconds
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
row=$3
format=${4:-MP3}
[ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }
unset SONAREL_AUDIO_BACKEND
export QT_QPA_PLATFORM=offscreen
recordings=$E2E_HOME/Recordings

# check_recording FILE LOW HIGH [TONE]: the file plays for LOW to HIGH seconds and holds the
# tone (1000 Hz unless given) from its first second to its last.
check_recording() {
    local file=$1 tone=${4:-1000} duration frequency at
    [ -f "$file" ] || e2e_fail "no recording at $file"
    duration=$(e2e_duration "$file")
    echo "$(basename "$file"): $duration s"
    e2e_within "$duration" "$2" "$3" || e2e_fail "duration $duration s, not $2 to $3 s"
    for at in 1 $(awk -v d="$duration" 'BEGIN { print d - 1.2 }'); do
        frequency=$(e2e_tone_frequency "$file" "$at")
        echo "  from $at s: $frequency Hz"
        e2e_within "$frequency" $((tone - 50)) $((tone + 50)) ||
            e2e_fail "tone of $frequency Hz from $at s on, not $tone Hz"
    done
}

# Rows that are not about the format record AIFF: the session's gain leaves the sine 30 dB down
# a moment into the recording, and the rough frequency of so quiet a tone read back from MP3
# wanders.
# choose_source ID [FORMAT]: the source of that unique id records from now on, in the format
# (setting the format readies the input for the new settings).
choose_source() {
    e2e_choose_source "$1" "${2:-MP3}"
}

# wait_for_log TEXT [SECONDS]: waits until the application's log holds the text.
wait_for_log() {
    local _
    for _ in $(seq 1 $((${2:-30} * 10))); do
        grep -qF -- "$1" "$E2E_HOME/app.log" && return 0
        sleep 0.1
    done
    e2e_fail "the log does not say: $1"
}

# wait_for_end PID [SECONDS]: waits until the process has ended.
wait_for_end() {
    local _
    for _ in $(seq 1 $((${2:-30} * 10))); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    e2e_fail "the application did not end within ${2:-30} s"
}

case $row in
kill9)
    # What a kill may cost (the README's reliability notes): half a second of AIFF and MP3, a
    # second of a movie or MPEG-4 file. The length is measured from when the state is seen as recording, which the device's
    # first cycle of audio (a tenth of a second) may follow: that much more is allowed for.
    case $format in AIFF | MP3) lost=0.6 ;; *) lost=1.1 ;; esac
    e2e_start_app
    choose_source sonarel_sine "$format"
    e2e_tell "start recording \"$recordings\"" >/dev/null
    e2e_wait_state recording 10
    started=$(date +%s.%N)
    sleep "$(awk -v r="$RANDOM" 'BEGIN { print 4 + 6 * r / 32767 }')" # a random moment
    killed=$(date +%s.%N)
    kill -KILL "$E2E_APP_PID"
    wait_for_end "$E2E_APP_PID"
    orphans=$(find "$TMPDIR" -maxdepth 1 -name 'sonarel-??????')
    [ -n "$orphans" ] || e2e_fail "the killed run left no buffer folder (none was made?)"

    e2e_start_app
    wait_for_log "Recording Recovered: "
    kept=$(sed -n 's/^.*Recording Recovered: .* is in //p' "$E2E_HOME/app.log" | tail -1)
    echo "recovered: $kept"
    case $kept in "$recordings/Sonarel Pro Recording."*) ;; *) e2e_fail "not in the recording's folder" ;; esac
    grep -qE "What was recorded until [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} is in" \
        "$E2E_HOME/app.log" || e2e_fail "the log does not say when it was recorded"
    [ "$(e2e_tell "get saved path")" = "$kept" ] || e2e_fail "the saved path does not name it"
    length=$(awk -v a="$started" -v b="$killed" 'BEGIN { print b - a }')
    echo "recorded for $length s before the kill"
    check_recording "$kept" "$(awk -v l="$length" -v x="$lost" 'BEGIN { print l - x }')" \
        "$(awk -v l="$length" 'BEGIN { print l + 0.3 }')"
    for d in $orphans; do
        [ ! -e "$d" ] || e2e_fail "the killed run's buffer folder is left: $d"
    done
    ;;
kill9_early)
    e2e_start_app
    choose_source sonarel_sine "$format"
    e2e_tell "start recording \"$recordings\"" >/dev/null
    sleep 0.3 # into the recording the script started
    kill -KILL "$E2E_APP_PID"
    wait_for_end "$E2E_APP_PID"
    e2e_start_app
    for _ in $(seq 1 300); do
        grep -qE "Recording Recovered: |Recording Held No Audio: " "$E2E_HOME/app.log" && break
        sleep 0.1
    done
    recovered=$(grep -c "Recording Recovered: " "$E2E_HOME/app.log" || true)
    empty=$(grep -c "Recording Held No Audio: " "$E2E_HOME/app.log" || true)
    echo "recovered: $recovered, held no audio: $empty"
    [ $((recovered + empty)) = 1 ] || e2e_fail "the user was told $recovered + $empty times, not once"
    while IFS= read -r -d '' file; do
        duration=$(e2e_duration "$file" 2>/dev/null || echo 0)
        echo "delivered $(basename "$file"): $(stat -c %s "$file") bytes, $duration s"
        e2e_within "${duration:-0}" 0.001 1000 || e2e_fail "a file without audio was delivered: $file"
    done < <(find "$recordings" "$E2E_HOME/Desktop" -type f -print0 2>/dev/null)
    if [ "$recovered" = 1 ]; then
        [ -n "$(find "$recordings" -type f -name 'Sonarel Pro Recording*')" ] ||
            e2e_fail "recovered, but no file is in the recording's folder"
    fi
    ;;
kill9_volume)
    # The source's volume in percent of its first channel, as the sound server reports it.
    source_percent() {
        pactl get-source-volume sonarel_sine | awk -F/ 'NR == 1 { gsub(/[ %]/, "", $2); print $2 }'
    }
    trap 'pactl set-source-volume sonarel_sine 100% || true; e2e_cleanup' EXIT
    # record_and_kill: a recording at the session's gain, ended by a kill.
    record_and_kill() {
        e2e_start_app
        choose_source sonarel_sine AIFF
        e2e_tell "start recording \"$recordings\"" >/dev/null
        e2e_wait_state recording 10
        level=$(source_percent)
        echo "while recording: $level %"
        [ "$level" != 60 ] || e2e_fail "the recording left the volume at 60 %: nothing to give back"
        kill -KILL "$E2E_APP_PID"
        wait_for_end "$E2E_APP_PID"
        [ "$(source_percent)" = "$level" ] || e2e_fail "the volume changed after the kill"
    }
    # wait_for_percent P: the source is at P % within 10 s.
    wait_for_percent() {
        for _ in $(seq 1 100); do
            [ "$(source_percent)" = "$1" ] && return 0
            sleep 0.1
        done
        e2e_fail "the source is at $(source_percent) %, not $1 %"
    }
    pactl set-source-volume sonarel_sine 60%
    record_and_kill
    e2e_start_app
    wait_for_percent 60
    echo "after the next start: $(source_percent) %"
    e2e_stop_app
    # The user's own choice after the kill is kept.
    record_and_kill
    pactl set-source-volume sonarel_sine 80%
    e2e_start_app
    e2e_tell "get state" >/dev/null
    [ "$(source_percent)" = 80 ] || e2e_fail "the user's 80 % became $(source_percent) %"
    echo "the user's choice stays: $(source_percent) %"
    ;;
term)
    signal=$format # the row's argument
    e2e_start_app
    choose_source sonarel_sine AIFF
    e2e_tell "start recording \"$recordings\"" >/dev/null
    e2e_wait_state recording 10
    sleep 3 # the length of the recording
    kill -"$signal" "$E2E_APP_PID"
    wait_for_end "$E2E_APP_PID"
    status=0
    wait "$E2E_APP_PID" || status=$?
    echo "ended with status $status"
    [ "$status" = 0 ] || e2e_fail "the application ended with status $status"
    check_recording "$(find "$recordings" -name 'Sonarel Pro Recording*' | head -1)" 2.5 4.5
    left=$(find "$TMPDIR" -mindepth 1 | head -5)
    [ -z "$left" ] || e2e_fail "left in the temporary folder after SIG$signal: $left"
    ;;
hup)
    e2e_start_app
    choose_source sonarel_sine AIFF
    e2e_tell "start recording \"$recordings\"" >/dev/null
    e2e_wait_state recording 10
    sleep 1 # into the recording
    kill -HUP "$E2E_APP_PID"
    sleep 2 # the time a quit on the hang-up would take to show itself
    kill -0 "$E2E_APP_PID" 2>/dev/null || e2e_fail "the application ended on SIGHUP"
    [ "$(e2e_tell "get state")" = recording ] || e2e_fail "the recording did not go on"
    e2e_tell "stop recording" >/dev/null
    e2e_wait_state idle 30
    check_recording "$(e2e_tell "get saved path")" 2.5 4.5
    ;;
unload)
    module=$(pactl load-module module-sine-source source_name=sonarel_e2e_sine frequency=1000 \
        rate=44100)
    trap 'pactl unload-module "$module" 2>/dev/null || true; e2e_cleanup' EXIT
    e2e_start_app
    choose_source sonarel_e2e_sine AIFF
    e2e_tell "start recording \"$recordings\"" >/dev/null
    e2e_wait_state recording 10
    sleep 3 # the length of the recording
    pactl unload-module "$module"
    e2e_wait_state idle 30
    saved=$(e2e_tell "get saved path")
    check_recording "$saved" 2.5 4.5
    wait_for_log "Recording Stopped: The recording was stopped because its audio device or the sound server went away. The recording is in $saved."
    ;;
unload_output)
    module=$(pactl load-module module-null-sink sink_name=sonarel_e2e_out)
    previous=$(pactl get-default-sink)
    trap 'pactl unload-module "$module" 2>/dev/null || true
          pactl set-default-sink "$previous"; e2e_cleanup' EXIT
    pactl set-default-sink sonarel_e2e_out
    e2e_tone sonarel_e2e_out 440
    e2e_wait_tone
    e2e_start_app
    choose_source "Mac Audio Output" AIFF
    e2e_tell "start recording \"$recordings\"" >/dev/null
    e2e_wait_state recording 10
    sleep 3 # the length of the recording
    pactl unload-module "$module"
    e2e_wait_state idle 10
    saved=$(e2e_tell "get saved path")
    check_recording "$saved" 2.5 4.5 440
    wait_for_log "Recording Stopped: The recording was stopped because its audio device or the sound server went away. The recording is in $saved."
    ;;
new_default_input)
    previous=$(pactl get-default-source)
    pactl set-default-source sonarel_null.monitor
    trap 'pactl unload-module "$module" 2>/dev/null || true
          pactl set-default-source "$previous"; e2e_cleanup' EXIT
    module=
    e2e_start_app
    for _ in $(seq 1 300); do
        pactl list source-outputs | grep -q 'media.name = "System audio standby"' && break
        sleep 0.1
    done
    module=$(pactl load-module module-sine-source source_name=sonarel_e2e_sine frequency=1000 \
        rate=44100)
    pactl set-default-source sonarel_e2e_sine
    for _ in $(seq 1 300); do
        case $(e2e_tell "get available sources" 2>/dev/null) in
        *'unique id:sonarel_e2e_sine'*) break ;;
        esac
        sleep 0.1
    done
    choose_source sonarel_e2e_sine AIFF
    e2e_tell "start recording \"$recordings\"" >/dev/null
    e2e_wait_state recording 10
    index=$(pactl list short sources | awk '$2 == "sonarel_e2e_sine" { print $1 }')
    readers=$(pactl list source-outputs |
        awk -v i="$index" '/^Source Output/ { s = "" } $1 == "Source:" { s = $2 }
                           /media.name/ && s == i { print }')
    echo "readers of the new input: $readers"
    case $readers in
    *'System audio standby'*) e2e_fail "the reader of the output's monitor moved onto the new input" ;;
    esac
    sleep 3 # the length of the recording
    e2e_tell "stop recording" >/dev/null
    e2e_wait_state idle 30
    check_recording "$(e2e_tell "get saved path")" 2.8 4.5
    ;;
start_no_server)
    pidfile=${SONAREL_SERVICES_DIR:-/nonexistent}/pulse.pid
    [ -f "$pidfile" ] || { echo "no sound server of scripts/services.sh to end"; exit 77; }
    source "$(dirname "$0")/../../scripts/services.sh"
    trap 'kill -0 "$(cat "$pidfile")" 2>/dev/null || services_restart_pulse; e2e_cleanup' EXIT
    case ${4:-} in
    mac) source="Mac Audio Output" reason="no audio output devices were found" ;;
    input) source=sonarel_sine reason="its device or the sound server is gone" ;;
    *) echo "unknown source ${4:-}" >&2; exit 2 ;;
    esac
    e2e_start_app
    choose_source "$source" AIFF
    server=$(cat "$pidfile")
    kill -KILL "$server"
    for _ in $(seq 1 100); do
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    status=0
    answer=$(e2e_tell "start recording \"$recordings\"" 2>&1) || status=$?
    echo "answer ($status): $answer"
    [ "$status" != 0 ] || e2e_fail "the start was answered as a success"
    case $answer in
    *"The recording did not start: "*"$reason"*) ;;
    *) e2e_fail "the answer does not give the reason: $reason" ;;
    esac
    wait_for_log "Unable to Start Recording: " 5
    grep -F "Unable to Start Recording: " "$E2E_HOME/app.log" | grep -qF -- "$reason" ||
        e2e_fail "the error log does not give the reason"
    state=$(e2e_tell "get state")
    [ "$state" = idle ] || e2e_fail "the state is $state, not idle"
    ;;
term_server | kill_server)
    pidfile=${SONAREL_SERVICES_DIR:-/nonexistent}/pulse.pid
    [ -f "$pidfile" ] || { echo "no sound server of scripts/services.sh to end"; exit 77; }
    source "$(dirname "$0")/../../scripts/services.sh"
    # Whatever happens, the following tests find a server.
    trap 'kill -0 "$(cat "$pidfile")" 2>/dev/null || services_restart_pulse; e2e_cleanup' EXIT
    e2e_start_app
    choose_source sonarel_sine AIFF
    e2e_tell "start recording \"$recordings\"" >/dev/null
    e2e_wait_state recording 10
    sleep 3 # the length of the recording
    signal=TERM
    [ "$row" = kill_server ] && signal=KILL
    kill -"$signal" "$(cat "$pidfile")"
    e2e_wait_state idle 30
    saved=$(e2e_tell "get saved path")
    check_recording "$saved" 2.5 4.5
    wait_for_log "Recording Stopped: The recording was stopped because its audio device or the sound server went away. The recording is in $saved."

    services_restart_pulse
    sources=
    for _ in $(seq 1 300); do
        sources=$(e2e_tell "get available sources" 2>/dev/null) || true
        case $sources in *'unique id:sonarel_sine'*) break ;; esac
        sleep 0.1
    done
    case $sources in
    *'unique id:sonarel_sine'*) ;;
    *) e2e_fail "the inputs of the new server are not among the available sources: $sources" ;;
    esac
    e2e_tell "start recording \"$recordings\"" >/dev/null
    e2e_wait_state recording 10
    sleep 3 # the length of the recording
    e2e_tell "stop recording" >/dev/null
    e2e_wait_state idle 30
    again=$(e2e_tell "get saved path")
    [ "$again" != "$saved" ] || e2e_fail "no new recording after the server came back"
    check_recording "$again" 2.5 4.5
    # What the new server plays is recorded too, from the start.
    e2e_tone sonarel_null 440
    e2e_wait_tone
    choose_source "Mac Audio Output" AIFF
    e2e_tell "start recording \"$recordings\"" >/dev/null
    e2e_wait_state recording 10
    sleep 3 # the length of the recording
    e2e_tell "stop recording" >/dev/null
    e2e_wait_state idle 30
    check_recording "$(e2e_tell "get saved path")" 2.5 4.5 440
    ;;
*)
    echo "unknown row $row" >&2
    exit 2
    ;;
esac
echo "PASS"
