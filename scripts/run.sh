#!/usr/bin/env bash
# Installs what is missing, builds the programs, and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The programs alone: the tests and benchmarks are built by the test command.
scripts/build.sh programs
exec build/bin/sonarel-pro "$@"
