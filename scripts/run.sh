#!/usr/bin/env bash
# Installs what is missing, builds, and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh normal
if [ -x build/bin/sonarel-pro ]; then
    exec build/bin/sonarel-pro "$@"
fi
# Until the application exists, the most complete program there is.
for prog in build/bin/*; do
    [ -x "$prog" ] && { echo "starting $prog"; exec "$prog" "$@"; }
done
echo "nothing to run yet" >&2
exit 1
