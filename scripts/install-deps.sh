#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Trevan need, when any
# is missing. Safe to run again: it does nothing once everything is there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libcairo2-dev libpango1.0-dev libjpeg-dev nlohmann-json3-dev
  libcurl4-openssl-dev liblitehtml-dev libgumbo-dev
  libgtest-dev libbenchmark-dev zlib1g-dev
  xvfb xauth xdotool x11-apps fonts-dejavu-core python3
  libevdev-dev liblo-dev
  help2man librsvg2-bin desktop-file-utils appstream man-db dpkg-dev file
  ccache
  libwayland-dev wayland-protocols libxkbcommon-dev libsystemd-dev
  phoc squeekboard grim dbus-daemon libglib2.0-bin dconf-service dconf-gsettings-backend xkb-data
  libavahi-client-dev avahi-daemon iproute2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    sudo=(sudo)
  else
    echo "install-deps: these packages are missing and this user cannot install them: ${missing[*]}" >&2
    exit 1
  fi
fi
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
