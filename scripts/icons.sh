#!/usr/bin/env bash
# Draws the programs' icons with ImageMagick and writes them where the builds take them:
# desktop/byteowl.png for the desktop's menu, app/byteowl.ico and kvarc/kvarc.ico for the
# Windows resources. The results are committed; run this again only to change the drawings.
set -euo pipefail
cd "$(dirname "$0")/.."

# Drawn at 192 px and scaled down, so the small sizes come out smooth. Both share the rounded
# tile; byteowl has an owl's two eyes over a beak, kvarc a box of stacked layers.
draw_byteowl() {
  convert -size 192x192 xc:none \
    -fill '#24364f' -draw 'roundrectangle 8,8 183,183 36,36' \
    -fill '#f4f1e8' -draw 'circle 62,82 62,42' -draw 'circle 130,82 130,42' \
    -fill '#1b1b1b' -draw 'circle 66,86 66,66' -draw 'circle 126,86 126,66' \
    -fill '#f2a93b' -draw 'polygon 84,120 108,120 96,150' \
    "$1"
}
draw_kvarc() {
  convert -size 192x192 xc:none \
    -fill '#2f4f3a' -draw 'roundrectangle 8,8 183,183 36,36' \
    -fill '#e9d8a6' -draw 'roundrectangle 40,44 152,76 8,8' \
    -fill '#d4b96a' -draw 'roundrectangle 40,84 152,116 8,8' \
    -fill '#b89a45' -draw 'roundrectangle 40,124 152,156 8,8' \
    "$1"
}

# No time stamps in the files, so the same drawing gives the same bytes.
plain=(-strip -define png:exclude-chunks=date,time)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

draw_byteowl "$work/byteowl.png"
draw_kvarc "$work/kvarc.png"
convert "$work/byteowl.png" -resize 48x48 "${plain[@]}" desktop/byteowl.png
for name in byteowl kvarc; do
  folder=$([ "$name" = byteowl ] && echo app || echo kvarc)
  for size in 16 32 48; do
    convert "$work/$name.png" -resize ${size}x${size} "${plain[@]}" "$work/$name-$size.png"
  done
  convert "$work/$name-16.png" "$work/$name-32.png" "$work/$name-48.png" "$folder/$name.ico"
done
