#!/usr/bin/env bash
# Renders the application icon (resources/images/src/AppIcon.svg) into the hicolor icon
# theme's sizes under packaging/icons/hicolor/, named after the application id, beside a
# copy of the SVG for the scalable size. The PNGs are committed: run this after editing the
# icon and commit both. Needs rsvg-convert (librsvg2-bin).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
app_id=app.trevan.Trevan
svg="$root/resources/images/src/AppIcon.svg"
out="$root/packaging/icons/hicolor"

if ! command -v rsvg-convert >/dev/null 2>&1; then
    echo "render-icons: rsvg-convert not found (apt-get install librsvg2-bin)" >&2
    exit 1
fi

for size in 16 24 32 48 64 128 256 512; do
    dir="$out/${size}x${size}/apps"
    mkdir -p "$dir"
    rsvg-convert --width="$size" --height="$size" --keep-aspect-ratio --format=png \
        --output="$dir/$app_id.png" "$svg"
    echo "${size}x${size}"
done
mkdir -p "$out/scalable/apps"
cp "$svg" "$out/scalable/apps/$app_id.svg"
echo scalable
