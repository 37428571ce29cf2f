#!/usr/bin/env bash
# Renders the SVG pictures to the PNG files and the .ico the Windows build uses (Qt for Windows is
# built without its SVG module). Run after changing an SVG file; the results are committed.
# Needs: librsvg2-bin (rsvg-convert), imagemagick (convert).
set -euo pipefail
cd "$(dirname "$0")/.."

out=src/app/icons/png
# The toolbar draws 16 px pictures; the larger sizes are the same at the screen scales 1.25,
# 1.5, 1.75, 2 and 3, so that no scale is served by shrinking another size's picture. Each
# picture has a drawing for light palettes (icons/) and one for dark ones (icons/dark/).
toolbar_sizes="16 20 24 28 32 48"
for set in "" dark/; do
  mkdir -p "$out/$set"
  for svg in src/app/icons/$set*.svg; do
    name="$(basename "$svg" .svg)"
    for size in $toolbar_sizes; do
      rsvg-convert -w "$size" -h "$size" "$svg" -o "$out/$set$name-$size.png"
    done
  done
done
# The error box's stop sign: 32 px at the same scales, and a style's larger 48 px at 2.
stop_sizes="32 40 48 56 64 96"
mkdir -p "$out/dialogs"
for size in $stop_sizes; do
  rsvg-convert -w "$size" -h "$size" src/app/icons/dialogs/stop.svg -o "$out/dialogs/stop-$size.png"
done

# The program's picture: up to 24 px from the drawing made for the pixel grid, which reads
# there, above that from the full one.
program_svg() {
  if [ "$1" -le 24 ]; then echo packaging/tessary-small.svg; else echo packaging/tessary.svg; fi
}
program_sizes="16 24 32 48 64"
for size in $program_sizes; do
  rsvg-convert -w "$size" -h "$size" "$(program_svg "$size")" -o "$out/tessary-$size.png"
done

# The Windows build's resource file, listing every PNG file above.
{
  echo '<!DOCTYPE RCC>'
  echo '<!-- Written by scripts/render_icons.sh. -->'
  echo '<RCC version="1.0">'
  for set in "" dark/; do
    echo "  <qresource prefix=\"/toolbar${set:+/${set%/}}\">"
    for svg in src/app/icons/$set*.svg; do
      name="$(basename "$svg" .svg)"
      for size in $toolbar_sizes; do
        echo "    <file alias=\"$name-$size.png\">../icons/png/$set$name-$size.png</file>"
      done
    done
    echo '  </qresource>'
  done
  echo '  <qresource prefix="/dialogs">'
  for size in $stop_sizes; do
    echo "    <file alias=\"stop-$size.png\">../icons/png/dialogs/stop-$size.png</file>"
  done
  echo '  </qresource>'
  echo '  <qresource prefix="/identity">'
  for size in $program_sizes; do
    echo "    <file alias=\"tessary-$size.png\">../icons/png/tessary-$size.png</file>"
  done
  echo '  </qresource>'
  echo '</RCC>'
} >src/app/windows/Toolbar.qrc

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
