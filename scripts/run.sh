#!/usr/bin/env bash
# Installs what building and running need when it is missing (not the test tools), builds the
# programs, and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
# The programs alone: the tests and benchmarks are built by the test command.
scripts/build.sh programs
exec build/bin/sonarel-pro "$@"
