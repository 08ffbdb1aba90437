#!/usr/bin/env python3
"""Draws quorvane.ico, the application icon: a blue tile with a gold "Q".

The icon is committed; run this again only to change it:

    python3 resources/make_icon.py resources/quorvane.ico

Each image is a 32-bit BGRA DIB with its 1-bit AND mask, as Windows keeps
icons: 16x16, 24x24, 32x32, 48x48 and 64x64. Shapes are signed distance
functions, sampled 8x8 per pixel for smooth edges. Standard library only;
the output is the same bytes on every run.
"""
import math
import struct
import sys

SIZES = (16, 24, 32, 48, 64)
SAMPLES = 8

TOP = (0x3B, 0x82, 0xC4)     # tile gradient, top
BOTTOM = (0x16, 0x32, 0x5C)  # tile gradient, bottom
EDGE = (0x0E, 0x22, 0x40)    # tile outline
GOLD = (0xF6, 0xC3, 0x44)
GOLD_DARK = (0xC8, 0x8A, 0x16)


def rounded_square(x, y, half, radius):
    """Distance from (x, y) to a rounded square centred on 0.5, 0.5."""
    qx = abs(x - 0.5) - (half - radius)
    qy = abs(y - 0.5) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment(x, y, ax, ay, bx, by):
    """Distance from (x, y) to the segment from a to b."""
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - t * dx, py - t * dy)


def letter_q(x, y):
    """Distance to the "Q": a ring and a tail across its lower right."""
    ring = abs(math.hypot(x - 0.47, y - 0.46) - 0.235) - 0.07
    tail = segment(x, y, 0.56, 0.57, 0.77, 0.78) - 0.065
    return min(ring, tail)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def sample(x, y, size):
    """Colour and coverage of one sample point, in unit coordinates."""
    pixel = 1.0 / size
    tile = rounded_square(x, y, 0.47, 0.2)
    if tile > 0:
        return (0.0, 0.0, 0.0), 0.0
    colour = mix(TOP, BOTTOM, y)
    if tile > -max(pixel, 0.03):
        colour = EDGE
    if letter_q(x, y) <= 0:
        colour = mix(GOLD, GOLD_DARK, max(0.0, min(1.0, (y - 0.2) / 0.65)))
    return colour, 1.0


def draw(size):
    """Rows of (b, g, r, a) pixels, top row first."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total = [0.0, 0.0, 0.0]
            cover = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    colour, alpha = sample(x, y, size)
                    cover += alpha
                    for i in range(3):
                        total[i] += colour[i] * alpha
            count = SAMPLES * SAMPLES
            a = round(255 * cover / count)
            if cover == 0:
                row.append((0, 0, 0, 0))
            else:
                r, g, b = (round(total[i] / cover) for i in range(3))
                row.append((b, g, r, a))
        rows.append(row)
    return rows


def dib(size):
    """BITMAPINFOHEADER, bottom-up BGRA pixels, then the AND mask."""
    rows = draw(size)
    mask_stride = ((size + 31) // 32) * 4
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        for b, g, r, a in row:
            pixels += bytes((b, g, r, a))
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def icon():
    images = [dib(size) for size in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32,
                           len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    return bytes(out)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py OUTPUT.ico")
    with open(sys.argv[1], "wb") as f:
        f.write(icon())
