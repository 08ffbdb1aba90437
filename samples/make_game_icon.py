#!/usr/bin/env python3
"""Draws ostry.ico, the sample game's icon: its lantern, lit, on a night-blue
tile above dark water, the lantern of the box art (make_box_art.py).

The icon is committed; run this again only to change it:

    python3 samples/make_game_icon.py samples/ostry.ico

16x16, 24x24, 32x32, 48x48 and 64x64 are 32-bit BGRA DIBs with their 1-bit
AND mask, which every Windows reads; 256x256 is a PNG, as Windows Vista and
later keep their large icons (the Games Explorer shows a game's icon that
large). Shapes are sampled 8x8 per pixel (4x4 at 256). Standard library
only; the output is the same bytes on every run with the same zlib.
"""
import math
import struct
import sys

import make_box_art as art

DIB_SIZES = (16, 24, 32, 48, 64)
PNG_SIZE = 256

TILE_TOP = (0x24, 0x4A, 0x7C)
TILE_LOW = (0x0A, 0x17, 0x30)
EDGE = (0x06, 0x0E, 0x1E)
WATER = (0x0C, 0x22, 0x3C)
LANTERN_HEIGHT = 0.78
WATERLINE = 0.84


def rounded_square(x, y, half, radius):
    """Distance from (x, y) to a rounded square centred on 0.5, 0.5."""
    qx = abs(x - 0.5) - (half - radius)
    qy = abs(y - 0.5) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def sample(x, y, size):
    """Colour and coverage at (x, y), in unit coordinates."""
    tile = rounded_square(x, y, 0.47, 0.18)
    if tile > 0:
        return (0.0, 0.0, 0.0), 0.0
    left = 0.5 - art.LANTERN_WIDTH * LANTERN_HEIGHT / 2
    colour = art.lantern((x - left) / LANTERN_HEIGHT, (y - 0.06) / LANTERN_HEIGHT)
    if colour is None:
        if y >= WATERLINE:
            colour = art.mix(WATER, art.GLOW, 0.45 * max(0.0, 1 - abs(x - 0.5) / 0.3))
        else:
            colour = art.mix(TILE_TOP, TILE_LOW, y)
            light = max(0.0, 1 - math.hypot(x - 0.5, y - 0.5) / 0.5)
            colour = art.mix(colour, art.GLOW, 0.55 * light * light)
    if tile > -max(1.0 / size, 0.025):
        colour = EDGE
    return colour, 1.0


def draw(size, samples):
    """Rows of (r, g, b, a) pixels, top row first."""
    rows = []
    count = samples * samples
    for py in range(size):
        row = []
        for px in range(size):
            total = [0.0, 0.0, 0.0]
            cover = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    colour, alpha = sample((px + (sx + 0.5) / samples) / size,
                                           (py + (sy + 0.5) / samples) / size, size)
                    cover += alpha
                    for i in range(3):
                        total[i] += colour[i] * alpha
            if cover == 0:
                row.append((0, 0, 0, 0))
            else:
                r, g, b = (round(total[i] / cover) for i in range(3))
                row.append((r, g, b, round(255 * cover / count)))
        rows.append(row)
    return rows


def dib(size):
    """BITMAPINFOHEADER, bottom-up BGRA pixels, then the AND mask."""
    rows = draw(size, 8)
    mask_stride = ((size + 31) // 32) * 4
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def png(size):
    """An 8-bit RGBA PNG; every row with filter 1 (Sub)."""
    raw = bytearray()
    for row in draw(size, 4):
        line = bytes(v for pixel in row for v in pixel)
        raw.append(1)
        raw += bytes(line[i] if i < 4 else (line[i] - line[i - 4]) & 0xFF
                     for i in range(len(line)))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + art.chunk(b"IHDR", header) +
            art.chunk(b"IDAT", art.zlib.compress(bytes(raw), 9)) + art.chunk(b"IEND", b""))


def icon():
    images = [(size, dib(size)) for size in DIB_SIZES] + [(PNG_SIZE, png(PNG_SIZE))]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                           len(image), offset)
        offset += len(image)
    for _, image in images:
        out += image
    return bytes(out)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_game_icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as f:
        f.write(icon())
