#!/usr/bin/env bash
# Installs what is needed, builds every preset and runs every test:
#   native      core, class library and simulated desktop tests, the checker, the tests that
#               run the Windows build under Wine in a private X server, and the native program
#               (build/native/zorbelin) under Xvfb with openbox, icewm and xfwm4
#   native-asan the same native tests under AddressSanitizer and UndefinedBehaviorSanitizer
#   windows     Zorbelin.exe, zorbelin-check.exe and the test tools, cross-built with mingw-w64
#   package     the two Linux programs alone, for the Debian package
# then the packages (the .deb; the Windows zip and MSI) and their tests: contents and
# checkers, the .deb installed on this machine (as root) and the MSI under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

for preset in windows native native-asan; do
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

echo "== packages"
cmake --preset package >/dev/null
cmake --build build/package -j "$jobs" --target package
cmake --build build/windows -j "$jobs" --target package msi

echo "== format"
bash scripts/check-format.sh

echo "== tests: native-asan (without Wine and X)"
ctest --preset native-asan -LE "wine|x11|wayland|package" -j "$jobs"

echo "== tests: native"
ctest --preset native -LE "wine|x11|wayland|package" -j "$jobs"

# Each runs its own X server, session bus and window manager. Under the sanitizers too, with one
# window manager: a frame released twice or a leak at the end fails the program's exit.
echo "== tests: native program on X11"
ctest --preset native -L x11 -j 2
ctest --preset native-asan -L x11 -R openbox -j 2

# Each runs its own compositor (sway, KWin, GNOME Shell), session bus and clients; one at a
# time, since the compositors' own timing under load is what these tests cannot hold.
echo "== tests: native program on Wayland"
ctest --preset native -L wayland -j 1

# The Wine tests each run their own X server and Wine; two at a time keeps their waits honest
# on a small machine.
echo "== tests: Windows build under Wine"
ctest --preset native -L wine -j 2

# The packages as their users get them; the Debian install changes this machine's packages
# (and skips unless run as root), so these run one at a time.
echo "== tests: packages"
ctest --preset native -L package
