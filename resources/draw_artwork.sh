#!/usr/bin/env bash
# Draws the window's pictures with ImageMagick into this folder:
#   background.jpg      680 x 581 baseline JFIF, three components, no subsampling
#   notebook_grey.ico   32 x 32 and 16 x 16, 16 colours each
#   notebook_blue.ico   the 32 x 32 image blue, the 16 x 16 one grey
#   notebook_red.ico    the 32 x 32 image red, the 16 x 16 one grey
#   ruvo.ico            the application icon: the grey notebook
#   icons/ruvo_<n>.png  the application icon for desktops, n x n for n = 16 32 48 64 128 256:
#                       the icon's own frames at 16 and 32, a smooth drawing of the same
#                       notebook above
#   submit.bmp          64 x 22, 24 bits; its bottom-left colour is the transparent one
# The outputs are committed, so a build never needs ImageMagick; run this after changing a
# drawing. Faces sit inside the rectangles of the controls that lie over them (Form1.ui).
set -euo pipefail

im=/usr/bin/convert
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MAGICK_THREAD_LIMIT=1 # one thread keeps the output the same from run to run

# ---------------------------------------------------------------------------------------
# Background

# Title band (rows 0-77): a grey gradient with the logo and the product's title.
"$im" -size 680x78 gradient:'#e6e8ea'-'#b5b9bd' \
    -fill '#8c9094' -draw 'line 0,77 679,77' \
    -fill '#f4f5f6' -draw 'line 0,0 679,0' \
    "$work/band.png"

# Logo: a blue disc holding a slip with a red alert dot.
"$im" -size 60x60 xc:none \
    -fill '#2f6db5' -stroke '#1d4e8a' -strokewidth 2 -draw 'circle 30,30 30,3' \
    -fill white -stroke '#c9d6e6' -strokewidth 1 -draw 'polygon 19,13 37,13 43,19 43,47 19,47' \
    -fill '#c9d6e6' -stroke none -draw 'polygon 37,13 43,19 37,19' \
    -stroke '#7f9bbf' -draw 'line 23,24 38,24' -draw 'line 23,29 38,29' -draw 'line 23,34 33,34' \
    -fill '#d9453a' -stroke white -strokewidth 1.5 -draw 'circle 41,43 41,35' \
    -fill white -stroke none -draw 'rectangle 40,38 42,44' -draw 'rectangle 40,46 42,48' \
    "$work/logo.png"

# Close cross on a red face, inside SpeedButton2 (621,3 52 x 22).
"$im" -size 52x22 xc:none \
    \( -size 48x18 gradient:'#e8665b'-'#b8362c' \) -geometry +2+2 -composite \
    -fill none -stroke '#8e241c' -draw 'roundrectangle 2,2 49,19 3,3' \
    -stroke white -strokewidth 2 -draw 'line 21,6 31,15' -draw 'line 31,6 21,15' \
    "$work/close.png"

# A mode face: light bevelled plate with a picture at its left and a caption.
# face <out> <width> <picture> <caption>
face() {
    local out=$1 width=$2 picture=$3 caption=$4
    local right=$((width - 3)) inner=$((width - 4))
    "$im" -size "${width}x32" xc:none \
        \( -size "$((width - 4))x28" gradient:'#fdfdfd'-'#d7dadd' \) -geometry +2+2 -composite \
        -fill none -stroke '#7d8287' -draw "roundrectangle 2,2 $right,29 4,4" \
        -stroke white -draw "line 4,3 $((inner - 2)),3" -draw 'line 3,4 3,27' \
        "$picture" -geometry +8+6 -composite \
        -font "$font" -pointsize 15 -fill '#2b2f33' -stroke none \
        -annotate +34+22 "$caption" \
        "$out"
}

# Small picture for "数据录入": a sheet with lines and a pencil across it.
"$im" -size 20x20 xc:none \
    -fill white -stroke '#6b7580' -draw 'rectangle 1,1 13,18' \
    -stroke '#9aa6b2' -draw 'line 4,6 10,6' -draw 'line 4,9 10,9' -draw 'line 4,12 8,12' \
    -stroke '#a0620f' -strokewidth 3 -draw 'line 9,16 18,5' \
    -stroke '#f2b233' -strokewidth 2 -draw 'line 10,15 17,6' \
    -stroke '#404040' -strokewidth 1 -draw 'line 8,18 9,16' \
    "$work/entry_picture.png"

# Small picture for "预警提示": a yellow warning triangle.
"$im" -size 20x20 xc:none \
    -fill '#f5c518' -stroke '#a07a00' -draw 'polygon 10,1 19,18 1,18' \
    -fill '#3a3a3a' -stroke none -draw 'rectangle 9,6 11,12' -draw 'rectangle 9,14 11,16' \
    "$work/alert_picture.png"

face "$work/entry_face.png" 130 "$work/entry_picture.png" "数据录入"
face "$work/alert_face.png" 127 "$work/alert_picture.png" "预警提示"

# Decorative graphic at the bottom left: a calendar leaf with a tick, and a coin stack.
"$im" -size 80x46 xc:none \
    -fill '#ffffff' -stroke '#8a929a' -draw 'roundrectangle 4,6 44,43 3,3' \
    -fill '#d9453a' -stroke none -draw 'rectangle 5,7 43,15' \
    -fill '#5a6068' -draw 'circle 14,7 14,4' -draw 'circle 34,7 34,4' \
    -fill none -stroke '#2f8f3a' -strokewidth 3 -draw 'polyline 14,29 21,36 35,21' \
    -strokewidth 1 -stroke '#a07a00' -fill '#f0c040' \
    -draw 'ellipse 62,39 12,4 0,360' -draw 'ellipse 62,33 12,4 0,360' \
    -draw 'ellipse 62,27 12,4 0,360' -draw 'ellipse 62,21 12,4 0,360' \
    "$work/corner.png"

# The panel's right line lies in column 677, the last one the first showing (678 wide) draws;
# a restored window (680) shows it too.
"$im" -size 680x581 xc:'#eef1f5' \
    "$work/band.png" -geometry +0+0 -composite \
    "$work/logo.png" -geometry +12+9 -composite \
    -font "$font" -pointsize 27 -fill white -annotate +83+42 '发票购买预警' \
    -fill '#24292e' -annotate +82+41 '发票购买预警' \
    -pointsize 12 -fill '#4a5056' -annotate +84+63 '企业购票登记与逾期提醒' \
    "$work/close.png" -geometry +621+3 -composite \
    "$work/entry_face.png" -geometry +309+45 -composite \
    "$work/alert_face.png" -geometry +468+45 -composite \
    -fill white -stroke '#a3aab1' -draw 'rectangle 1,78 677,529' \
    -stroke '#d3d8dd' -draw 'line 2,530 676,530' \
    "$work/corner.png" -geometry +6+532 -composite \
    -strip -type TrueColor -colorspace sRGB \
    -sampling-factor 1x1,1x1,1x1 -interlace none -quality 92 \
    "JPEG:$here/background.jpg"

# ---------------------------------------------------------------------------------------
# Notebook icons, in the 16 colours of the classic palette.

"$im" xc:'#000000' xc:'#800000' xc:'#008000' xc:'#808000' xc:'#000080' xc:'#800080' \
    xc:'#008080' xc:'#c0c0c0' xc:'#808080' xc:'#ff0000' xc:'#00ff00' xc:'#ffff00' \
    xc:'#0000ff' xc:'#ff00ff' xc:'#00ffff' xc:'#ffffff' +append "$work/palette.png"

# Remapping drops transparency, so the shape's alpha is set aside and put back afterwards.
# to_palette <in> <out>
to_palette() {
    "$im" "$1" \( +clone -alpha extract \) -alpha off -dither None -remap "$work/palette.png" \
        -compose CopyOpacity -composite "$2"
}

# A marbled cover: blotches of two tones from seeded noise, so every run draws the same.
# marble <out> <size> <dark> <light> <seed>
marble() {
    "$im" -seed "$5" -size "$2" xc: +noise Random -virtual-pixel tile -blur 0x1.1 \
        -colorspace Gray -auto-level -threshold 52% \
        +level-colors "$3,$4" "$work/$1"
}

# notebook <out> <canvas> <cover size> <cover offset> <dark> <light> <seed> <outline, spine, label...>
notebook() {
    local out=$1 canvas=$2 cover=$3 at=$4
    marble cover.png "$cover" "$5" "$6" "$7"
    shift 7
    "$im" -size "$canvas" xc:none +antialias "$work/cover.png" -geometry "$at" -composite "$@" "$work/drawn.png"
    to_palette "$work/drawn.png" "$work/$out"
}

large=(-fill none -stroke black -draw 'rectangle 6,2 27,29'
    -fill black -stroke none -draw 'rectangle 4,2 7,29'
    -fill white -draw 'rectangle 11,8 24,16'
    -fill none -stroke black -draw 'rectangle 11,8 24,16'
    -stroke '#808080' -draw 'line 13,11 22,11' -draw 'line 13,13 22,13')
notebook grey32.png 32x32 22x28 +6+2 '#808080' '#c0c0c0' 7 "${large[@]}"
notebook blue32.png 32x32 22x28 +6+2 '#000080' '#0000ff' 7 "${large[@]}"
notebook red32.png 32x32 22x28 +6+2 '#800000' '#ff0000' 7 "${large[@]}"

small=(-fill none -stroke black -draw 'rectangle 4,1 13,14'
    -fill black -stroke none -draw 'rectangle 2,1 4,14'
    -fill white -draw 'rectangle 6,4 11,7'
    -stroke '#808080' -draw 'line 7,5 10,5')
notebook grey16.png 16x16 10x14 +4+1 '#808080' '#c0c0c0' 11 "${small[@]}"

for colour in grey blue red; do
    "$im" "$work/${colour}32.png" "$work/grey16.png" -type PaletteAlpha "ICO:$here/notebook_$colour.ico"
done
cp "$here/notebook_grey.ico" "$here/ruvo.ico"

# ---------------------------------------------------------------------------------------
# Application icon for desktops (the hicolor theme). The small sizes are the icon's own
# frames; the larger ones the same notebook drawn eight times as large, with a smooth edge.

png=(-strip -define png:exclude-chunks=date,time) # no time stamps: the same output every run
mkdir -p "$here/icons"
"$im" "$work/grey16.png" "${png[@]}" "PNG32:$here/icons/ruvo_16.png"
"$im" "$work/grey32.png" "${png[@]}" "PNG32:$here/icons/ruvo_32.png"
# The small cover's blotches, enlarged and rounded.
"$im" -seed 7 -size 22x28 xc: +noise Random -virtual-pixel tile -blur 0x1.1 \
    -colorspace Gray -auto-level -threshold 52% -resize 176x224! -blur 0x5 -threshold 50% \
    +level-colors '#808080,#c0c0c0' "$work/cover256.png"
"$im" -size 256x256 xc:none "$work/cover256.png" -geometry +48+16 -composite \
    -fill none -stroke black -strokewidth 6 -draw 'roundrectangle 51,19 220,236 6,6' \
    -fill black -stroke none -draw 'roundrectangle 32,16 63,239 6,6' \
    -fill white -stroke black -strokewidth 4 -draw 'rectangle 90,66 197,133' \
    -stroke '#808080' -strokewidth 5 -draw 'line 106,90 181,90' -draw 'line 106,109 181,109' \
    "$work/icon256.png"
for size in 48 64 128 256; do
    "$im" "$work/icon256.png" -filter Lanczos -resize "${size}x${size}" "${png[@]}" "PNG32:$here/icons/ruvo_$size.png"
done

# ---------------------------------------------------------------------------------------
# Submit glyph: a light bevelled plate with "提交"; magenta corners are its transparent colour.

"$im" -size 64x22 xc:'#ff00ff' +antialias \
    -fill '#7a7f85' -draw 'rectangle 1,0 62,21' -draw 'rectangle 0,1 63,20' \
    \( -size 60x18 gradient:'#fbfbfb'-'#dcdfe2' \) -geometry +2+2 -composite \
    -fill white -draw 'line 2,1 61,1' -draw 'line 1,2 1,19' \
    -fill '#a6abb0' -draw 'line 2,20 61,20' -draw 'line 62,2 62,19' \
    -antialias -font "$font" -pointsize 13 -fill '#6a6f74' -gravity center -annotate +0+0 '提交' \
    -type TrueColor "BMP3:$here/submit.bmp"
