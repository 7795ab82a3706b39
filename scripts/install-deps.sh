#!/usr/bin/env bash
# Installs the Debian packages that are missing.
#   scripts/install-deps.sh        everything the build, the tests, the benchmarks and the
#                                  application need (the test command's list)
#   scripts/install-deps.sh run    only what building and running the application needs
# A quick no-op when everything is already there.
set -euo pipefail

RUN_PACKAGES=(
    # build
    cmake ninja-build g++ pkg-config python3
    # libraries
    zlib1g-dev libmp3lame-dev qt6-base-dev qt6-svg-dev
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
    libsoxr-dev libsndfile1-dev libplist-dev libical-dev libhidapi-dev libudev-dev
    libpulse-dev libglib2.0-dev libcanberra-dev libcanberra-pulse
    libx11-dev libxext-dev libxfixes-dev libxdamage-dev libxrandr-dev libpixman-1-dev
    # opening recordings and folders with the desktop's programs
    xdg-utils
)
TEST_PACKAGES=(
    # the other compiler, its sanitizers, and the compiler cache of the repeated builds
    clang libclang-rt-14-dev ccache
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    pulseaudio pulseaudio-utils xvfb xauth x11-utils ffmpeg sox unicode-data
    # the other sound server the system-audio tests run on, its session manager and their bus
    pipewire pipewire-pulse wireplumber dbus-daemon
    openbox xdotool
    # the suite run again and again under load (scripts/stress-suite.sh)
    stress-ng
    # the installed desktop entry and file types are checked with the desktop's own tools
    desktop-file-utils libxml2-utils shared-mime-info libglib2.0-bin
    # benchmarks compare against the command-line encoders
    lame
)

case ${1:-all} in
run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
all) PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
*)
    echo "usage: $0 [run]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
