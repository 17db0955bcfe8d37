#!/usr/bin/env bash
# Installs every Debian package that building, testing and running need.
# Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libsdl2-dev libx11-dev libfreetype-dev libpng-dev zlib1g-dev
  librtaudio-dev librtmidi-dev libasound2-dev jackd2 libjack-jackd2-dev
  fonts-dejavu-core fonts-dejavu-extra
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-apps xdotool sox libsoxr-dev ffmpeg
  libsodium-dev ladspa-sdk
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
# The whole list in one command: jackd2 installed on its own would make apt
# remove the audio and MIDI development packages that depend on the other JACK.
$sudo apt-get install -y -qq --no-install-recommends "${packages[@]}"
