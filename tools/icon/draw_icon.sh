#!/usr/bin/env bash
# Draws the program icon (256 x 256 RGBA PNG), its 16 x 16 raw RGBA form
# and the Windows icon group. Run by hand after changing the artwork; the outputs are committed.
#   tools/icon/draw_icon.sh [web/icon.png] [context/data/window_icon_16.rgba] [context/windows/zelvo.ico]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-$root/web/icon.png}
small=${2:-$root/context/data/window_icon_16.rgba}
ico=${3:-$root/context/windows/zelvo.ico}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Soft green glow behind the tile, blurred so it fades out towards the edges.
convert -size 256x256 xc:none -fill '#3ddc8455' -draw 'roundrectangle 20,28 236,236 60,60' \
    -blur 0x14 "$tmp/glow.png"

# Dark soft-cornered tile.
convert -size 256x256 xc:none \
    -fill '#1b2230' -draw 'roundrectangle 16,16 239,239 48,48' \
    -fill '#232c3d' -draw 'roundrectangle 16,16 239,150 48,48' \
    -fill '#1b2230' -draw 'rectangle 16,110 239,160' \
    "$tmp/tile.png"

# Grey controller: body with two grips, direction pad, two sticks, four face buttons.
convert -size 256x256 xc:none \
    -fill '#9aa3ad' -stroke '#7d8690' -strokewidth 2 \
    -draw 'roundrectangle 44,92 212,164 34,34' \
    -draw 'ellipse 72,160 30,38 0,360' \
    -draw 'ellipse 184,160 30,38 0,360' \
    -stroke none -fill '#9aa3ad' -draw 'rectangle 60,112 196,160' \
    -fill '#4a525c' \
    -draw 'roundrectangle 62,118 98,128 3,3' \
    -draw 'roundrectangle 75,105 85,141 3,3' \
    -fill '#6b737d' -draw 'circle 104,158 104,172' \
    -fill '#6b737d' -draw 'circle 152,158 152,172' \
    -fill '#c3c9cf' -draw 'circle 104,158 104,166' \
    -fill '#c3c9cf' -draw 'circle 152,158 152,166' \
    -fill '#3b82f6' -draw 'circle 166,123 166,130' \
    -fill '#facc15' -draw 'circle 180,109 180,116' \
    -fill '#ef4444' -draw 'circle 194,123 194,130' \
    -fill '#22c55e' -draw 'circle 180,137 180,144' \
    "$tmp/pad.png"

convert "$tmp/glow.png" "$tmp/tile.png" -composite "$tmp/pad.png" -composite \
    -define png:color-type=6 -define png:bit-depth=8 -interlace none "PNG32:$out"
convert "$out" -define icon:auto-resize=128,48,32,16 "$tmp/bitmaps.ico"
mkdir -p "$(dirname "$ico")"
python3 "$root/tools/icon/make_ico.py" "$out" "$tmp/bitmaps.ico" "$ico"
# The default window icon is the icon group's own 16 x 16 entry.
mkdir -p "$(dirname "$small")"
convert "$ico[4]" -depth 8 "rgba:$small"
echo "wrote $out, $small ($(stat -c %s "$small") bytes) and $ico"
