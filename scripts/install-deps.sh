#!/usr/bin/env bash
# Installs, from Debian's packages, everything the builds and the tests need.
# Does nothing when all of it is there already.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config python3 python3-pil
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb openbox xdotool x11-utils fonts-ipafont-gothic
  libstb-dev clang-format nlohmann-json3-dev clang libclang-rt-dev
  qt6-base-dev libxcb-ewmh-dev libxcb-shape0-dev libxcb-xinput-dev libxcb-xfixes0-dev libx11-dev libxext-dev
  fonts-noto-cjk
  icewm xfwm4 dbus dbus-x11 oneko python3-xlib
  fluxbox jwm twm i3-wm xcompmgr picom tint2 xfce4-panel xfconf lxqt-panel python3-dbus
  dpkg-dev lintian desktop-file-utils appstream man-db msitools wixl
  sway kwin-wayland gnome-shell weston foot xwayland grim wtype
  libwayland-dev libwayland-bin wayland-protocols libxkbcommon-dev iproute2
  python3-gi gir1.2-gtk-3.0
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
