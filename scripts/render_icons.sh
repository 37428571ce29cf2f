#!/usr/bin/env bash
# Renders the SVG pictures to the PNG files and the .ico the Windows build uses (Qt for Windows is
# built without its SVG module). Run after changing an SVG file; the results are committed.
# Needs: librsvg2-bin (rsvg-convert), imagemagick (convert).
set -euo pipefail
cd "$(dirname "$0")/.."

out=src/app/icons/png
mkdir -p "$out"
for svg in src/app/icons/*.svg; do
  name="$(basename "$svg" .svg)"
  # The toolbar draws 16 px pictures at 96 dpi; the larger ones serve scaled screens.
  for size in 16 24 32 48; do
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$out/$name-$size.png"
  done
done
# The program's picture: up to 24 px from the drawing made for the pixel grid, which reads
# there, above that from the full one.
program_svg() {
  if [ "$1" -le 24 ]; then echo packaging/tessary-small.svg; else echo packaging/tessary.svg; fi
}
for size in 16 24 32 48 64; do
  rsvg-convert -w "$size" -h "$size" "$(program_svg "$size")" -o "$out/tessary-$size.png"
done

# The hicolor theme's sizes, installed beside the SVG for desktops that want PNG files.
for size in 16 22 24 32 48 64 128 256; do
  dir=packaging/icons/hicolor/${size}x${size}/apps
  mkdir -p "$dir"
  rsvg-convert -w "$size" -h "$size" "$(program_svg "$size")" -o "$dir/tessary.png"
done

# The program's icon in Explorer, the Start menu and the task bar.
ico=packaging/windows
mkdir -p "$ico"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for size in 16 24 32 48 64 256; do
  rsvg-convert -w "$size" -h "$size" "$(program_svg "$size")" -o "$tmp/$size.png"
done
convert "$tmp"/16.png "$tmp"/24.png "$tmp"/32.png "$tmp"/48.png "$tmp"/64.png "$tmp"/256.png \
  "$ico/tessary.ico"
