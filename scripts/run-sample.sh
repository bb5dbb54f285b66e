#!/usr/bin/env bash
# Builds Zorbelin.exe and starts it on the sample character in sample/.
#   On Windows (Git Bash / MSYS2 with cmake, ninja and mingw-w64): runs it natively.
#   On Linux: runs it under Wine on your display; with no display (no $DISPLAY), under a
#   private X server with a window to ride, and saves a screenshot whose path it prints.
set -euo pipefail
cd "$(dirname "$0")/.."

case "$(uname -s)" in
  MINGW*|MSYS*|CYGWIN*)
    cmake --preset windows >/dev/null
    cmake --build --preset windows
    cd sample && exec ../build/windows/Zorbelin.exe
    ;;
esac

bash scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))"
exec python3 scripts/run_sample.py "$@"
