#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the application need.
# A quick no-op when everything is already there.
set -euo pipefail

PACKAGES=(
    # build
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config ccache python3
    # libraries
    zlib1g-dev libmp3lame-dev qt6-base-dev qt6-svg-dev
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
    libsoxr-dev libsndfile1-dev libplist-dev libical-dev libhidapi-dev libudev-dev
    libpulse-dev libglib2.0-dev libcanberra-dev libcanberra-pulse
    libx11-dev libxext-dev libxfixes-dev libxdamage-dev libxrandr-dev libpixman-1-dev
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    pulseaudio pulseaudio-utils xvfb xauth x11-utils ffmpeg sox unicode-data
    # the other sound server the system-audio tests run on, its session manager and their bus
    pipewire pipewire-pulse wireplumber dbus-daemon
    openbox xdotool
    # the suite run again and again under load (scripts/stress-suite.sh)
    stress-ng
    # the installed desktop entry and file types are checked with the desktop's own tools
    desktop-file-utils libxml2-utils shared-mime-info xdg-utils libglib2.0-bin
    # benchmarks compare against the command-line encoders
    lame
)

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
