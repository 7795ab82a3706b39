#!/usr/bin/env bash
# A session that delivers to an iPod or another player, on the real sound server: a tmpfs is
# mounted in a mount namespace of the test's own (an iPod when it holds the iPod's control
# file, another player when its top folder holds MUSIC), and the library's program copies the
# recording onto it.
#   deliver_to_player.sh APP OSASCRIPT iPod|device
set -euo pipefail
if [ -z "${E2E_MOUNT_NAMESPACE:-}" ]; then
    export E2E_MOUNT_NAMESPACE=1
    if [ "$(id -u)" = 0 ] && unshare --mount --propagation private true 2>/dev/null; then
        exec unshare --mount --propagation private bash "$0" "$@"
    fi
    if unshare --user --map-root-user --mount true 2>/dev/null; then
        exec unshare --user --map-root-user --mount bash "$0" "$@"
    fi
    echo "no mount namespace for this user"
    exit 77
fi
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
kind=$3
[ -n "${PULSE_SERVER:-}" ] || { echo "no sound server (PULSE_SERVER unset)"; exit 77; }
unset SONAREL_AUDIO_BACKEND

volume="$E2E_HOME/Volumes/Test $kind"
mkdir -p "$volume"
mount -t tmpfs -o size=64m "sonarel-$kind" "$volume" || { echo "tmpfs cannot be mounted"; exit 77; }
trap 'umount -l "$volume" 2>/dev/null; e2e_cleanup' EXIT
case $kind in
iPod)
    mkdir -p "$volume/iPod_Control/iTunes"
    : >"$volume/iPod_Control/iTunes/iTunesControl"
    music=$volume/iPod_Control/Music
    ;;
device)
    mkdir -p "$volume/MUSIC"
    music=$volume/MUSIC
    ;;
*) e2e_fail "unknown player kind $kind" ;;
esac

e2e_mp3_session "session.SaveLocation=$kind" session.SpecifyFileName=false

e2e_record_for 3
e2e_wait_state idle 60

copies=("$music"/*.mp3)
[ -f "${copies[0]}" ] || e2e_fail "nothing was copied into $music: $(ls -R "$volume")"
[ "${#copies[@]}" = 1 ] || e2e_fail "more than one copy: ${copies[*]}"
duration=$(e2e_duration "${copies[0]}")
echo "on the $kind: ${copies[0]}, $duration s"
e2e_within "$duration" 2.5 4.0 || e2e_fail "duration $duration s"
# The library itself did not take the file in place of the player.
[ ! -d "$HOME/Music/iTunes/iTunes Media" ] || [ -z "$(ls -A "$HOME/Music/iTunes/iTunes Media")" ] ||
    e2e_fail "the library took a copy too"
echo "PASS"
