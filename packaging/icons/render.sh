#!/usr/bin/env bash
# Renders the PNG sizes of the icons from their SVG sources (Debian
# librsvg2-bin). Run after changing an SVG; the PNGs are kept in the tree.
set -euo pipefail
cd "$(dirname "$0")"
for svg in *.svg; do
  for size in 16 24 32 48 64 128 256; do
    mkdir -p "$size"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$size/${svg%.svg}.png"
  done
done
