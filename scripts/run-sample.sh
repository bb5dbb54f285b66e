#!/usr/bin/env bash
# Builds Zorbelin and starts it on the sample character in sample/.
#   On Windows (Git Bash / MSYS2 with cmake, ninja and mingw-w64): Zorbelin.exe, natively.
#   On Linux: the native program, build/native/zorbelin, on your display; with no display
#   (no $DISPLAY), in a private X server with a window to ride, saving a screenshot whose path
#   it prints.
#   On Linux with --wine: Zorbelin.exe under Wine, the same way.
set -euo pipefail
cd "$(dirname "$0")/.."

case "$(uname -s)" in
  MINGW*|MSYS*|CYGWIN*)
    cmake --preset windows >/dev/null
    cmake --build --preset windows
    cd sample && exec ../build/windows/Zorbelin.exe
    ;;
esac

jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
bash scripts/install-deps.sh
# The headless runs take their screenshot with Pillow (Debian's python3-pil) and, natively, talk X
# with python3-xlib; the system's interpreter has both, one found first on PATH (pyenv, a virtual
# environment) may not.
python=/usr/bin/python3
if ! "$python" -c "import PIL" 2>/dev/null; then python=python3; fi

if [ "${1:-}" = "--wine" ]; then
  shift
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$jobs"
  exec "$python" scripts/run_sample.py "$@"
fi

cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs" --target zorbelin
exec "$python" scripts/run_sample_native.py "$@"
