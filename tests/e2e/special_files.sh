#!/usr/bin/env bash
# Names that lead to no regular file, where the program reads session files: a FIFO (which
# would hold a reader until something writes to it), /dev/zero (which never ends) and a link to
# it, in the sessions folder at launch or handed to the running application as a second start
# hands over its files. The application answers scripts at once and names each in its log; a
# FIFO or a device is left where it is. A copy of a session without its codes that is far too
# large to be one (100 MB, noise after the binary property list's magic) is set aside once.
#   special_files.sh APP OSASCRIPT WHERE      WHERE folder or handed
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
where=$3
export SONAREL_AUDIO_BACKEND=fake QT_QPA_PLATFORM=offscreen SONAREL_APP=/nonexistent
sessions=$XDG_DATA_HOME/Sonarel\ Pro/Sessions
mkdir -p "$sessions"

# answers_within SECONDS: the running application answers a script within that time.
answers_within() {
    timeout "$1" "$E2E_OSA" -e 'tell application "Sonarel Pro"' -e 'get state' -e 'end tell' \
        >/dev/null 2>&1
}
# told TEXT: how many lines of the log hold the text.
told() { grep -cF -- "$1" "$E2E_HOME/app.log" || true; }
# wait_told TEXT: waits up to 5 s for the log to hold the text.
wait_told() {
    local _
    for _ in $(seq 1 50); do
        [ "$(told "$1")" -gt 0 ] && return 0
        sleep 0.1
    done
    e2e_fail "the log does not say: $1"
}

case $where in
folder)
    fifo=$sessions/Fifo.snrl
    zero=$sessions/Zero.snrl
    big=$sessions/Big.snrl
    mkfifo "$fifo"
    ln -s /dev/zero "$zero"
    { printf 'bplist00'; head -c $((1 << 20)) /dev/urandom; } >"$big"
    truncate -s 100M "$big"
    e2e_start_app
    # The sessions are read once the launch has finished: each entry is named by then, and
    # scripts are still answered.
    for entry in "$fifo" "$zero" "$big"; do
        wait_told "Damaged Session File: The session file $entry cannot be read: "
    done
    answers_within 5 || e2e_fail "the application does not answer a script within 5 s"
    for entry in "$fifo" "$zero"; do
        n=$(told "Damaged Session File: The session file $entry cannot be read: ")
        [ "$n" = 1 ] || e2e_fail "$entry was told $n times, not once"
        [ -e "$entry.damaged" ] || [ -L "$entry.damaged" ] && e2e_fail "$entry was moved aside"
    done
    [ -p "$fifo" ] || e2e_fail "the FIFO is no longer where it was"
    [ "$(readlink "$zero")" = /dev/zero ] || e2e_fail "the link to /dev/zero was changed"
    [ "$(told "is not a regular file.")" = 2 ] || e2e_fail "the log does not say what they are"
    [ -f "$big.damaged" ] && [ ! -e "$big" ] || e2e_fail "the 100 MB copy was not set aside"
    n=$(told "Damaged Session File: The session file $big cannot be read: ")
    [ "$n" = 1 ] || e2e_fail "the 100 MB copy was told $n times, not once"
    e2e_stop_app
    mv "$E2E_HOME/app.log" "$E2E_HOME/first.log.txt"
    e2e_start_app
    [ "$(told "$big")" = 0 ] || e2e_fail "the set-aside copy was told again"
    ;;
handed)
    e2e_start_app
    fifo=$E2E_HOME/handed.snrl
    mkfifo "$fifo"
    ln -s /dev/zero "$E2E_HOME/zero.snrl"
    for path in "$fifo" /dev/zero "$E2E_HOME/zero.snrl"; do
        timeout 20 "$E2E_APP" "$path" >>"$E2E_HOME/second.log" 2>&1 ||
            e2e_fail "the second start did not hand $path over and end"
        answers_within 5 ||
            e2e_fail "no answer to a script within 5 s of $path being handed over"
        # The path handed over, and for a link what it leads to.
        case $path in
        *zero.snrl) said="Unable to Open File: $path: \"/dev/zero\" is not a regular file." ;;
        *) said="Unable to Open File: \"$path\" is not a regular file." ;;
        esac
        wait_told "$said"
    done
    [ -p "$fifo" ] || e2e_fail "the FIFO is no longer where it was"
    [ "$(e2e_tell "get state")" = idle ] || e2e_fail "the application is not idle"
    ;;
*)
    echo "usage: special_files.sh APP OSASCRIPT folder|handed" >&2
    exit 2
    ;;
esac
echo PASS
