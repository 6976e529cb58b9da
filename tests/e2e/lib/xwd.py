#!/usr/bin/env python3
"""Reads pictures written by `xwd` (24- and 32-bit TrueColor) for the window tests.

  xwd.py digest FILE [X Y W H]        a hash of the pixels of the region (all by default)
  xwd.py pixel FILE X Y               the colour at (X, Y) as rrggbb
  xwd.py count FILE X Y W H RRGGBB [TOLERANCE]
                                      how many pixels of the region have that colour
  xwd.py box FILE X Y W H RRGGBB      the box "X Y W H" around the region's pixels that are
                                      not that colour (nothing when there are none)
  xwd.py rowbox FILE X Y W H [TOLERANCE]
                                      the same box around the pixels that differ from the
                                      first pixel of their row by more than TOLERANCE (on a
                                      background that shades from top to bottom)
  xwd.py blue FILE X Y W H            exit status 0 when the region holds a clearly blue
                                      pixel (the app's tint: buttons, a focused field's border)
  xwd.py png FILE OUT [X Y W H]       the region as a PNG file

Coordinates are pixels of the picture. The result goes to standard output; a file that is not
such a picture, or a region outside it, ends with status 2 and a message.
"""
import hashlib
import struct
import sys
import zlib


class Picture:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if len(data) < 100:
            raise ValueError(f"{path}: too short for an xwd picture")
        fields = struct.unpack(">25I", data[:100])
        (header_size, version, _fmt, _depth, width, height, _xoff, byte_order, _unit, _bit_order,
         _pad, bits_per_pixel, bytes_per_line, visual_class, red, green, blue, _bits_rgb,
         _entries, ncolors) = fields[:20]
        if version != 7 or bits_per_pixel not in (24, 32) or visual_class not in (4, 5):
            raise ValueError(f"{path}: not a 24- or 32-bit TrueColor xwd picture")
        start = header_size + 12 * ncolors
        if len(data) < start + bytes_per_line * height:
            raise ValueError(f"{path}: the picture is cut short")
        self.width, self.height = width, height
        self.data, self.start, self.stride = data, start, bytes_per_line
        self.step = bits_per_pixel // 8
        self.order = "<" if byte_order == 0 else ">"
        self.masks = (red, green, blue)

    def check(self, x, y, w, h):
        if x < 0 or y < 0 or w <= 0 or h <= 0 or x + w > self.width or y + h > self.height:
            raise ValueError(f"region {x} {y} {w} {h} is outside the {self.width} x {self.height} picture")

    def row(self, x, y, w):
        at = self.start + y * self.stride + x * self.step
        return self.data[at:at + w * self.step]

    def rgb(self, x, y):
        raw = self.row(x, y, 1)
        value = int.from_bytes(raw, "little" if self.order == "<" else "big")
        out = []
        for mask in self.masks:
            shift = (mask & -mask).bit_length() - 1
            out.append((value & mask) >> shift)
        return tuple(out)

    def pixels(self, x, y, w, h):
        for j in range(y, y + h):
            for i in range(x, x + w):
                yield i, j, self.rgb(i, j)


def colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def write_png(path, pic, x, y, w, h):
    rows = bytearray()
    for j in range(y, y + h):
        rows.append(0)
        for i in range(x, x + w):
            rows.extend(pic.rgb(i, j))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        f.write(chunk(b"IEND", b""))


def main(argv):
    if len(argv) < 3:
        raise ValueError("usage: xwd.py digest|pixel|count|box|rowbox|blue|png FILE ...")
    command, pic = argv[1], Picture(argv[2])
    rest = argv[3:]
    if command == "png":
        out, rest = rest[0], rest[1:]
    region = [int(v) for v in rest[:4]] if len(rest) >= 4 else [0, 0, pic.width, pic.height]
    if command == "pixel":
        x, y = int(rest[0]), int(rest[1])
        pic.check(x, y, 1, 1)
        print("%02x%02x%02x" % pic.rgb(x, y))
        return
    pic.check(*region)
    x, y, w, h = region
    if command == "digest":
        digest = hashlib.sha1()
        for j in range(y, y + h):
            digest.update(pic.row(x, j, w))
        print(digest.hexdigest())
    elif command == "count":
        want = colour(rest[4])
        tolerance = int(rest[5]) if len(rest) > 5 else 0
        print(sum(1 for _, _, c in pic.pixels(*region)
                  if all(abs(a - b) <= tolerance for a, b in zip(c, want))))
    elif command == "box":
        background = colour(rest[4])
        xs, ys = [], []
        for i, j, c in pic.pixels(*region):
            if c != background:
                xs.append(i)
                ys.append(j)
        if xs:
            print(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
    elif command == "rowbox":
        tolerance = int(rest[4]) if len(rest) > 4 else 0
        xs, ys = [], []
        for j in range(y, y + h):
            background = pic.rgb(x, j)
            for i in range(x, x + w):
                if any(abs(a - b) > tolerance for a, b in zip(pic.rgb(i, j), background)):
                    xs.append(i)
                    ys.append(j)
        if xs:
            print(min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
    elif command == "blue":
        return 0 if any(b > 0xC0 and b > r + 0x50 for _, _, (r, _g, b) in pic.pixels(*region)) else 1
    elif command == "png":
        write_png(out, pic, *region)
    else:
        raise ValueError(f"unknown command {command}")


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (ValueError, OSError, IndexError) as e:
        print(f"xwd.py: {e}", file=sys.stderr)
        sys.exit(2)
