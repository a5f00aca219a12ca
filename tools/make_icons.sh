#!/usr/bin/env bash
# Renders the PNG icons of the web build from web/public/icon.svg, the one drawing of the logo
# (the same design as the window icon the host draws in host/linux/app_icon.cpp):
#   apple-touch-icon.png 180 × 180, icon-192.png, icon-512.png
# Uses rsvg-convert, ImageMagick or gdk-pixbuf-thumbnailer (librsvg's pixbuf loader), whichever
# is installed first in that order. The PNGs are committed; run this after changing the SVG.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
public="$root/web/public"
svg="$public/icon.svg"

render() {  # size output
  if command -v rsvg-convert >/dev/null; then
    rsvg-convert --width "$1" --height "$1" --output "$2" "$svg"
  elif command -v magick >/dev/null; then
    magick -background none -density 1200 "$svg" -resize "$1x$1" "PNG32:$2"
  elif command -v convert >/dev/null && convert -version 2>/dev/null | grep -q ImageMagick; then
    convert -background none -density 1200 "$svg" -resize "$1x$1" "PNG32:$2"
  elif command -v gdk-pixbuf-thumbnailer >/dev/null; then
    gdk-pixbuf-thumbnailer -s "$1" "$svg" "$2"
  else
    echo "make_icons: install librsvg2-bin (rsvg-convert) or imagemagick" >&2
    exit 1
  fi
}

# The size a PNG's header states, as "WxH".
png_size() {
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%dx%d", (($1*256+$2)*256+$3)*256+$4, (($5*256+$6)*256+$7)*256+$8 }'
}

for pair in apple-touch-icon:180 icon-192:192 icon-512:512; do
  name=${pair%%:*}
  size=${pair##*:}
  out="$public/$name.png"
  render "$size" "$out"
  got=$(png_size "$out")
  if [[ $got != "${size}x${size}" ]]; then
    echo "make_icons: $out is $got, not ${size}x${size}" >&2
    exit 1
  fi
  echo "$out ($got)"
done
