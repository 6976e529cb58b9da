#!/usr/bin/env bash
# Renders every resources/images/src/*.svg to resources/images/<name>.png (1x) and
# <name>@2x.png (2x). The PNGs are committed, so run this after editing a source and
# commit both. Needs rsvg-convert (librsvg2-bin) and the DejaVu Sans fonts
# (fonts-dejavu-core) for the labels.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src_dir="$root/resources/images/src"
out_dir="$root/resources/images"

if ! command -v rsvg-convert >/dev/null 2>&1; then
    echo "render-images: rsvg-convert not found (apt-get install librsvg2-bin)" >&2
    exit 1
fi
if ! fc-list 2>/dev/null | grep -q 'DejaVu Sans:style=Bold'; then
    echo "render-images: font 'DejaVu Sans Bold' not found (apt-get install fonts-dejavu-core)" >&2
    exit 1
fi

# Pixel width and height from the PNG header (IHDR), as "W H".
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%d %d\n", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}

shopt -s nullglob
sources=("$src_dir"/*.svg)
if [ "${#sources[@]}" -eq 0 ]; then
    echo "render-images: no SVG sources in $src_dir" >&2
    exit 1
fi

for svg in "${sources[@]}"; do
    name="$(basename "$svg" .svg)"
    one="$out_dir/$name.png"
    two="$out_dir/$name@2x.png"
    rsvg-convert --zoom=1 --format=png --output="$one" "$svg"
    rsvg-convert --zoom=2 --format=png --output="$two" "$svg"

    # A source with a fractional size would give a 2x image that is not exactly
    # twice the 1x one, and the platform would then draw one of them blurred.
    read -r w1 h1 < <(png_size "$one")
    read -r w2 h2 < <(png_size "$two")
    if [ "$w2" -ne $((w1 * 2)) ] || [ "$h2" -ne $((h1 * 2)) ]; then
        echo "render-images: '$name': 2x is ${w2}x${h2}, expected $((w1 * 2))x$((h1 * 2))" >&2
        exit 1
    fi
    printf '%-34s %4dx%-4d  @2x %4dx%d\n' "$name" "$w1" "$h1" "$w2" "$h2"
done
