#!/usr/bin/env bash
# Builds the Debian packages quorvane, ostrilon and meter-emulators.
#   scripts/package.sh              from a clean Release build in build-package/
#                                   (a user's build: warnings are shown, they
#                                   never stop it)
#   scripts/package.sh --build DIR  from an existing build folder (the tests
#                                   package what they have just built)
# The packages land in <build folder>/packages/; install one with
#   sudo apt install ./build-package/packages/quorvane_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build=""
if [ "${1:-}" = "--build" ]; then build="$2"; fi
scripts/setup-deps.sh
if [ -z "$build" ]; then
  build=build-package
  rm -rf "$build"
  # -O2, as Debian builds its packages and as the tests run the code (GCC 12
  # at -O3 warns about string copies of its own library that cannot overlap).
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DWERROR=OFF -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=OFF
fi
cmake --build "$build"
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B "$PWD/packages" >/dev/null)
rm -rf "$build/packages/_CPack_Packages"
ls "$build"/packages/*.deb
