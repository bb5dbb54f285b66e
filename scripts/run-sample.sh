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
# The screenshot is taken with Pillow (Debian's python3-pil), which the system's interpreter has;
# one found first on PATH (pyenv, a virtual environment) may not.
for python in python3 /usr/bin/python3; do
  if "$python" -c "import PIL" 2>/dev/null; then
    exec "$python" scripts/run_sample.py "$@"
  fi
done
echo "run-sample: no Python 3 with Pillow (python3-pil) found" >&2
exit 1
