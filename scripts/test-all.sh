#!/usr/bin/env bash
# Sets up, builds and runs every test: the main build (unit, emulator and
# offscreen window tests), the Debian packages (built as the README builds
# them) and their check, the sanitizer build of the Qt-free layers, and a
# short run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake --preset default
cmake --build --preset default
ctest --preset default
# The packages as the README makes them, from a clean Release build of their
# own: that build never stops on a warning, CI does.
scripts/package.sh 2>&1 | tee build/package.log
if grep -E 'warning: .*\[-W' build/package.log; then
  echo "the package build warns" >&2
  exit 1
fi
scripts/check-packages.sh build-package/packages
cmake --preset asan
cmake --build --preset asan
ctest --preset asan
cmake --preset fuzz
cmake --build --preset fuzz
scripts/fuzz.sh "${FUZZ_SECONDS:-15}"
echo "all tests passed"
