#!/usr/bin/env python3
"""Reads a binary PPM picture (grim -t ppm) for the phone tests.

  ppm.py keyboard-top FILE             the first row, from the bottom up along the left edge,
                                       above which the picture is dark: the top of a light
                                       on-screen keyboard (the height when there is none)
  ppm.py blue FILE X0 Y0 X1 Y1         exit 0 when the box holds a clearly blue pixel (the
                                       app's tint: buttons, the focused field's border)
  ppm.py digest FILE                   a hash of the pixels
"""
import hashlib
import sys


def read(path):
    data = open(path, 'rb').read()
    parts, pos = [], 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    pos += 1
    if parts[0] != b'P6' or parts[3] != b'255':
        sys.exit('not an 8-bit binary PPM: ' + path)
    return int(parts[1]), int(parts[2]), data[pos:]


def rgb(pixels, w, x, y):
    o = (y * w + x) * 3
    return pixels[o], pixels[o + 1], pixels[o + 2]


def main():
    command, path = sys.argv[1], sys.argv[2]
    w, h, pixels = read(path)
    if command == 'keyboard-top':
        top = h
        for y in range(h - 1, -1, -1):
            if sum(rgb(pixels, w, 2, y)) < 3 * 0x60:
                break
            top = y
        print(top)
    elif command == 'blue':
        x0, y0, x1, y1 = (int(v) for v in sys.argv[3:7])
        for y in range(max(0, y0), min(h, y1)):
            for x in range(max(0, x0), min(w, x1)):
                r, g, b = rgb(pixels, w, x, y)
                if b > 0xc0 and b > r + 0x50:
                    return 0
        return 1
    elif command == 'digest':
        print(hashlib.sha1(pixels).hexdigest())
    else:
        sys.exit('unknown command ' + command)
    return 0


if __name__ == '__main__':
    sys.exit(main())
