#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, if missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev            # libFuzzer and the sanitizer runtimes
  libgtest-dev
  libcli11-dev nlohmann-json3-dev     # options and JSON of the command-line tools
  libzip-dev libpugixml-dev           # the parametrization protocol's documents (zip and XML)
  ccache                              # optional compiler cache, used when present
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-charts-dev libqt6opengl6-dev   # the load-profile chart (its CMake package needs OpenGL's)
  qt6-translations-l10n               # Qt's own texts (file dialogs, standard buttons) in Russian
  xvfb xauth x11-utils imagemagick   # the demo under a virtual display, screenshots
  openbox                            # a window manager for screenshots with frames and titles
  xdotool                            # window titles as the window system shows them (tests)
  fonts-dejavu-core                  # Cyrillic glyphs for offscreen and Xvfb windows
  help2man gzip dpkg-dev lintian     # man pages, Debian packages and their check
  desktop-file-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
