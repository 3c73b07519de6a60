#!/usr/bin/env bash
# Makes the program's icons in icons/ from the page's SVG icon. Run it after
# changing the artwork and commit what it writes; the build only reads them.
# Needs rsvg-convert (Debian: librsvg2-bin) and node.
set -euo pipefail
cd "$(dirname "$0")/.."

svg=ui/public/sheafmill-icon.svg
# The page's header shows the same drawing through its own import.
cmp -s "$svg" ui/src/assets/sheafmill-icon.svg || cp "$svg" ui/src/assets/sheafmill-icon.svg

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 32 64 128 256 512; do
  rsvg-convert --width "$size" --height "$size" --format png "$svg" --output "$work/$size.png"
done

mkdir -p icons
cp "$work/32.png" icons/32x32.png
cp "$work/128.png" icons/128x128.png
cp "$work/256.png" icons/128x128@2x.png
node tools/icon_containers.mjs ico icons/icon.ico "$work"/{16,32,64,128,256}.png
node tools/icon_containers.mjs icns icons/icon.icns "$work"/{16,32,64,128,256,512}.png
ls -l icons
