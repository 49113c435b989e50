#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need. Quiet when all is there.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config ccache
    qt6-base-dev libqt6sql6-sqlite qt6-qpa-plugins qt6-translations-l10n python3
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    libgtest-dev googletest sqlite3
    espeak-ng sox libsox-fmt-mp3 lame
    xvfb xauth trayer xdotool x11-utils imagemagick fonts-dejavu-core xclip faketime gdb dbus-daemon
    libpulse-dev pulseaudio pulseaudio-utils libasound2-dev libsndfile1-dev libsamplerate0-dev
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev ffmpeg
    libcurl4-openssl-dev libcpp-httplib-dev nginx-light apache2-utils
    libsodium-dev libsqlite3-dev chromium chromium-driver python3-selenium
    clang lld libfuzzer-14-dev libclang-rt-14-dev
    dpkg-dev fakeroot lintian wrk gstreamer1.0-tools rtkit polkitd
    xcompmgr x11-xserver-utils weston xwayland
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
