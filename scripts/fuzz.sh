#!/usr/bin/env bash
# Runs the libFuzzer targets (the `fuzz` preset) for a while each.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     targets: bmp profile shape (default: all)
#
# Seeds: the stored corpus (fuzz/corpus/TARGET), the sample character, and for the decoder the
# public BMP suite at ../shared/bmpsuite when it is there (read in place, never copied). New
# inputs go to build/fuzz/work/TARGET, faults to build/fuzz/artifacts/TARGET. An input that found
# a fault belongs in fuzz/corpus/TARGET once it is fixed: the tests replay that folder.
# With MERGE=1 the inputs found are minimised into fuzz/corpus/TARGET (only inputs that add
# coverage are kept; the seeds are not copied). The stored corpus stays small and our own: a
# merging run leaves the BMP suite out of its seeds and keeps inputs to MAX_LEN bytes (2048).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(bmp profile shape); fi
suite="${ZORBELIN_BMPSUITE_DIR:-$here/../shared/bmpsuite}"

cd "$here"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${JOBS:-6}"

status=0
for t in "${targets[@]}"; do
  work="build/fuzz/work/$t"
  artifacts="build/fuzz/artifacts/$t"
  mkdir -p "$work" "$artifacts"
  seeds=("fuzz/corpus/$t")
  case "$t" in
    bmp)
      seeds+=(sample/GRP)
      if [ "${MERGE:-0}" != 1 ]; then
        for part in g b q; do
          if [ -d "$suite/$part" ]; then seeds+=("$suite/$part"); fi
        done
      fi
      ;;
    profile) seeds+=(sample) ;;
  esac
  limits=()
  if [ "${MERGE:-0}" = 1 ]; then limits=(-max_len="${MAX_LEN:-2048}"); fi
  echo "== fuzz_$t for ${seconds}s, seeds: ${seeds[*]}"
  if ! "build/fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      "${limits[@]}" -artifact_prefix="$artifacts/" "$work" "${seeds[@]}"; then
    echo "fuzz_$t found a fault: see $artifacts" >&2
    status=1
  fi
  if [ "${MERGE:-0}" = 1 ]; then
    # Minimise what the run found into the stored corpus; the seeds themselves stay outside.
    "build/fuzz/fuzz/fuzz_$t" -merge=1 "${limits[@]}" "fuzz/corpus/$t" "$work"
  fi
done
exit $status
