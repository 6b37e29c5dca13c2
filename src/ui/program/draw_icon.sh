#!/usr/bin/env bash
# Draws the Hub's application icon (resource 101) with ImageMagick: an orange
# "K" on the Hub's dark panel colour, framed in the accent colour, at every
# size Windows asks for. Run it again after changing the drawing; commit the
# .ico it writes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Palette of the Hub: card and accent.
card='#111621'
accent='#FF6236'

convert -size 256x256 xc:none \
  -fill "$card" -stroke "$accent" -strokewidth 12 \
  -draw "roundrectangle 10,10 245,245 48,48" \
  -stroke none -fill "$accent" \
  -draw "polygon 68,56 110,56 110,200 68,200" \
  -draw "polygon 104,110 160,56 212,56 134,142 104,172" \
  -draw "polygon 112,134 140,108 214,200 162,200" \
  -depth 8 "$work/icon-256.png"

sizes=(16 24 32 48 64 128)
inputs=()
for size in "${sizes[@]}"; do
  convert "$work/icon-256.png" -filter Lanczos -resize "${size}x${size}" "$work/icon-$size.png"
  inputs+=("$work/icon-$size.png")
done
inputs+=("$work/icon-256.png")
convert "${inputs[@]}" kestrune_hub.ico
echo "wrote $(pwd)/kestrune_hub.ico"
