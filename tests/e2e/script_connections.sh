#!/usr/bin/env bash
# Scripts are served fairly: 16 connections that stay silent (as many as the application serves
# at once) do not lock scripts out, a script is still answered at once; and a format code that
# names no format is answered with an error and changes nothing.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_home "$1" "$2"
export SONAREL_AUDIO_BACKEND=fake QT_QPA_PLATFORM=offscreen
e2e_start_app

# 16 silent clients hold their connections for the whole test.
python3 - "$XDG_RUNTIME_DIR/sonarel/Sonarel Pro.sock" "$E2E_HOME/held" <<'PY' &
import os, socket, sys, time
held = []
for _ in range(16):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(sys.argv[1])
    held.append(s)
open(sys.argv[2], "w").close()
time.sleep(120)
PY
E2E_PIDS+=("$!")
for _ in $(seq 1 100); do [ -e "$E2E_HOME/held" ] && break; sleep 0.05; done
[ -e "$E2E_HOME/held" ] || e2e_fail "the silent clients did not connect"
sleep 0.5 # the silent clients have been idle a while, as real ones would be

# A script is answered at once, not after the idle limit of the silent ones.
start=$(date +%s.%N)
state=$(e2e_tell "get state") || e2e_fail "the script was refused with 16 idle connections"
took=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
echo "answered '$state' in $took s"
[ "$state" = idle ] || e2e_fail "state is '$state'"
awk -v t="$took" 'BEGIN { exit !(t < 2.0) }' || e2e_fail "the script took $took s"
# And again, as a client that comes back does.
for n in 1 2 3; do
    [ "$(e2e_tell "get state")" = idle ] || e2e_fail "script $n was not answered"
done

# An unknown format code is an error; the format stays what it was. The script language has
# no words for a code outside the vocabulary, so the request is sent as the wire carries it.
before=$(e2e_tell "get current format")
error=$(python3 - "$XDG_RUNTIME_DIR/sonarel/Sonarel Pro.sock" <<'PY'
import socket, struct, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.connect(sys.argv[1])
# version 1, a set request, 5 s for the main thread, 'cfmt' := enumerated 'zzzz'
body = bytes([1, 3]) + struct.pack(">I", 5000) + b"cfmt" + b"enum" + b"zzzz"
s.sendall(struct.pack(">I", len(body)) + body)
def exactly(n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            sys.exit("closed before the reply")
        data += chunk
    return data
reply = exactly(struct.unpack(">I", exactly(4))[0])
assert reply[:2] == bytes([1, 0x81]), reply
number = struct.unpack(">i", reply[2:6])[0]
length = struct.unpack(">I", reply[6:10])[0]
print(number, reply[10:10 + length].decode())
PY
) || e2e_fail "no reply to the unknown format"
echo "unknown format answered: $error"
[ "${error%% *}" != 0 ] || e2e_fail "the unknown format code was accepted"
after=$(e2e_tell "get current format")
[ "$after" = "$before" ] || e2e_fail "the format changed from '$before' to '$after'"
echo "PASS"
