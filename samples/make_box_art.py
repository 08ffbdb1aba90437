#!/usr/bin/env python3
"""Draws the sample game's box art: 256x256 PNG images, one per language.

"Lanterns of Ostrý" (samples/demo_game.xml): a lantern on a boat in the
flooded city at night, the title above it. The English and the German art
share the picture and differ in their title, each in the name its GDF gives
the game. The images are committed; run this again only to change them:

    python3 samples/make_box_art.py samples/box_art.png samples/box_art_de.png

The letters are a 5x7 pixel font of this file, drawn at whole-pixel scales;
the shapes are sampled 4x4 per pixel for smooth edges. Standard library only
(the PNG is written with zlib and struct); the output is the same bytes on
every run with the same zlib.
"""
import math
import struct
import sys
import zlib

SIZE = 256
SAMPLES = 4

# Each language's title: a small line, then the city's name in large type.
TITLES = {
    "en": ("LANTERNS OF", "OSTRÝ"),
    "de": ("DIE LATERNEN VON", "OSTRÝ"),
}
MAKER = "LANTERN WORKS"

SKY_TOP = (0x0B, 0x15, 0x30)
SKY_LOW = (0x27, 0x4C, 0x78)
CITY = (0x0A, 0x12, 0x24)
WINDOW = (0xF0, 0xB8, 0x5A)
WATER_TOP = (0x14, 0x33, 0x55)
WATER_LOW = (0x05, 0x0D, 0x1A)
MOON = (0xF3, 0xEA, 0xC8)
GLOW = (0xFF, 0xB0, 0x48)
GOLD_TOP = (0xFF, 0xE4, 0x96)
GOLD_LOW = (0xE0, 0x96, 0x28)
SHADOW = (0x03, 0x07, 0x10)
PALE = (0xA8, 0xBE, 0xD8)
METAL = (0x3A, 0x28, 0x18)
BRONZE = (0x6A, 0x48, 0x26)
GLASS_IN = (0xFF, 0xF4, 0xC4)
GLASS_OUT = (0xE8, 0x8C, 0x28)
FLAME_IN = (0xFF, 0xFF, 0xF2)
FLAME_OUT = (0xFF, 0xB8, 0x30)
HULL = (0x1E, 0x14, 0x0E)

WATERLINE = 172

# The 5x7 font: "#" is ink. Accented capitals are their letter with an
# accent of two rows drawn above it (ACCENTS).
FONT = {
    "A": (".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"),
    "B": ("####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."),
    "C": (".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."),
    "D": ("####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."),
    "E": ("#####", "#....", "#....", "####.", "#....", "#....", "#####"),
    "F": ("#####", "#....", "#....", "####.", "#....", "#....", "#...."),
    "G": (".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"),
    "H": ("#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"),
    "I": ("#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"),
    "J": ("..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."),
    "K": ("#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"),
    "L": ("#....", "#....", "#....", "#....", "#....", "#....", "#####"),
    "M": ("#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"),
    "N": ("#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"),
    "O": (".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."),
    "P": ("####.", "#...#", "#...#", "####.", "#....", "#....", "#...."),
    "Q": (".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"),
    "R": ("####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"),
    "S": (".####", "#....", "#....", ".###.", "....#", "....#", "####."),
    "T": ("#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."),
    "U": ("#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."),
    "V": ("#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."),
    "W": ("#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"),
    "X": ("#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"),
    "Y": ("#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."),
    "Z": ("#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"),
    " ": (".....",) * 7,
}
ACCENTS = {
    "Á": ("A", ("...#.", "..#..")),
    "É": ("E", ("...#.", "..#..")),
    "Ý": ("Y", ("...#.", "..#..")),
    "Ä": ("A", (".#.#.", ".....")),
    "Ö": ("O", (".#.#.", ".....")),
    "Ü": ("U", (".#.#.", ".....")),
}


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


class Canvas:
    """RGB pixels as floats, top row first; shapes are blended onto it."""

    def __init__(self, size):
        self.size = size
        self.pixels = [[(0.0, 0.0, 0.0)] * size for _ in range(size)]

    def blend(self, x, y, colour, alpha):
        if 0 <= x < self.size and 0 <= y < self.size and alpha > 0:
            old = self.pixels[y][x]
            self.pixels[y][x] = mix(old, colour, alpha)

    def shade(self, box, paint):
        """paint(x, y) -> (colour, alpha) or None, sampled 4x4 in each pixel
        of box (x0, y0, x1, y1); the samples' colours are averaged."""
        x0, y0, x1, y1 = (int(math.floor(v)) for v in box)
        for py in range(max(0, y0), min(self.size, y1 + 1)):
            for px in range(max(0, x0), min(self.size, x1 + 1)):
                total = [0.0, 0.0, 0.0]
                cover = 0.0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        hit = paint(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                        if hit is None:
                            continue
                        colour, alpha = hit
                        cover += alpha
                        for i in range(3):
                            total[i] += colour[i] * alpha
                if cover > 0:
                    colour = tuple(total[i] / cover for i in range(3))
                    self.blend(px, py, colour, cover / (SAMPLES * SAMPLES))

    def rect(self, x0, y0, x1, y1, colour, alpha=1.0):
        """An axis-aligned rectangle, each pixel covered by its exact area."""
        for py in range(max(0, int(y0)), min(self.size, int(math.ceil(y1)))):
            for px in range(max(0, int(x0)), min(self.size, int(math.ceil(x1)))):
                w = min(px + 1, x1) - max(px, x0)
                h = min(py + 1, y1) - max(py, y0)
                if w > 0 and h > 0:
                    self.blend(px, py, colour, alpha * w * h)


class Random:
    """A small linear congruential generator: the same stars on every run."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x80000000


# --- The lantern, in its own box: x from 0 to 0.72, y from 0 to 1 ---------

LANTERN_WIDTH = 0.72


def lantern(x, y):
    """The lantern's colour at (x, y) of its box, or None outside it."""
    cx = LANTERN_WIDTH / 2
    dx = abs(x - cx)
    # The base and the frame's posts, over the glass.
    if 0.84 <= y <= 0.94 and dx <= 0.31 - (y - 0.84) * 0.6:
        return mix(BRONZE, METAL, (y - 0.84) / 0.1)
    if 0.22 <= y <= 0.84 and 0.21 <= dx <= 0.27:
        return mix(BRONZE, METAL, (dx - 0.21) / 0.06)
    if 0.22 <= y <= 0.84 and dx <= 0.27 and (y <= 0.26 or y >= 0.80):
        return METAL
    # The flame: a drop, its point up.
    fy = 0.60
    if math.hypot(x - cx, y - fy) <= 0.075 or (
        0.40 <= y < fy and dx <= 0.075 * (y - 0.40) / (fy - 0.40)
    ):
        return mix(FLAME_IN, FLAME_OUT, math.hypot(x - cx, (y - fy) * 0.6) / 0.08)
    if 0.22 <= y <= 0.84 and dx <= 0.21:
        return mix(GLASS_IN, GLASS_OUT, math.hypot(x - cx, y - 0.56) / 0.34)
    # The cap, widening downwards, and the ring above it.
    if 0.11 <= y <= 0.22 and dx <= 0.12 + 0.20 * (y - 0.11) / 0.11:
        return mix(BRONZE, METAL, (y - 0.11) / 0.11 * 0.7)
    if abs(math.hypot(x - cx, y - 0.06) - 0.045) <= 0.016:
        return METAL
    return None


def draw_lantern(canvas, left, top, height):
    width = LANTERN_WIDTH * height

    def paint(x, y):
        colour = lantern((x - left) / height, (y - top) / height)
        return None if colour is None else (colour, 1.0)

    canvas.shade((left, top, left + width, top + height), paint)


def glow(canvas, cx, cy, radius, colour, strength):
    """A soft light, strongest at its centre."""
    for py in range(max(0, int(cy - radius)), min(canvas.size, int(cy + radius) + 1)):
        for px in range(max(0, int(cx - radius)), min(canvas.size, int(cx + radius) + 1)):
            d = math.hypot(px + 0.5 - cx, py + 0.5 - cy) / radius
            if d < 1:
                canvas.blend(px, py, colour, strength * (1 - d) ** 2)


# --- The picture ------------------------------------------------------------


def sky_and_water(canvas):
    for y in range(SIZE):
        if y < WATERLINE:
            colour = mix(SKY_TOP, SKY_LOW, (y / WATERLINE) ** 1.5)
        else:
            colour = mix(WATER_TOP, WATER_LOW, (y - WATERLINE) / (SIZE - WATERLINE))
        canvas.pixels[y] = [colour] * SIZE
    stars = Random(7)
    for _ in range(70):
        x, y = int(stars.next() * SIZE), int(stars.next() * 120)
        canvas.blend(x, y, (0xFF, 0xFF, 0xFF), 0.25 + 0.6 * stars.next())
    glow(canvas, 36, 116, 34, MOON, 0.22)
    canvas.shade((24, 104, 48, 128), lambda x, y: (MOON, 1.0)
                 if math.hypot(x - 36, y - 116) <= 10.5 else None)


# The skyline: (left, right, roof height above the water, roof shape).
BUILDINGS = (
    (0, 18, 44, "flat"), (16, 34, 58, "gable"), (32, 46, 38, "flat"),
    (44, 60, 70, "spire"), (58, 80, 50, "gable"), (78, 92, 40, "flat"),
    (164, 180, 46, "flat"), (178, 196, 64, "dome"), (194, 212, 52, "gable"),
    (210, 222, 84, "spire"), (220, 240, 48, "flat"), (238, 256, 60, "gable"),
)


def roof_inside(x, y, building):
    left, right, height, shape = building
    top = WATERLINE - height
    if not left <= x <= right or y > WATERLINE:
        return False
    centre, half = (left + right) / 2, (right - left) / 2
    if shape == "flat":
        return y >= top
    if shape == "gable":
        return y >= top + 10 - 10 * (1 - abs(x - centre) / half) and y >= top
    if shape == "spire":
        if y >= top + 16:
            return True
        return abs(x - centre) <= half * 0.6 * (y - top + 8) / 24 and y >= top - 8
    # A dome on a drum, and a small cross above it.
    if y >= top + 8:
        return True
    if math.hypot(x - centre, y - (top + 8)) <= half * 0.8:
        return True
    return abs(x - centre) <= 0.8 and top - 10 <= y <= top or (
        abs(y - (top - 6)) <= 0.8 and abs(x - centre) <= 3)


def city(canvas):
    for building in BUILDINGS:
        left, right, height, _ = building
        box = (left - 1, WATERLINE - height - 12, right + 1, WATERLINE)
        canvas.shade(box, lambda x, y, b=building: (CITY, 1.0) if roof_inside(x, y, b) else None)
    lit = Random(31)
    for left, right, height, _ in BUILDINGS:
        for wy in range(WATERLINE - height + 14, WATERLINE - 6, 8):
            for wx in range(left + 3, right - 4, 6):
                if lit.next() < 0.3:
                    canvas.rect(wx, wy, wx + 2, wy + 3, WINDOW, 0.85)


def water(canvas, cx):
    ripples = Random(11)
    for _ in range(90):
        y = WATERLINE + 3 + ripples.next() * (SIZE - WATERLINE - 6)
        x = ripples.next() * SIZE
        length = 6 + ripples.next() * 18
        canvas.rect(x, y, x + length, y + 1, PALE, 0.10 + 0.10 * ripples.next())
    # The lantern's light on the water, breaking up with depth.
    for row in range(WATERLINE + 14, SIZE - 8, 4):
        depth = (row - WATERLINE) / (SIZE - WATERLINE)
        half = 10 + 26 * depth * ripples.next()
        shift = (ripples.next() - 0.5) * 8
        canvas.rect(cx - half + shift, row, cx + half + shift, row + 1.5, GLOW, 0.55 * (1 - depth))


def boat(canvas, cx):
    def hull(x, y):
        if not WATERLINE - 8 <= y <= WATERLINE + 6:
            return None
        t = (y - (WATERLINE - 8)) / 14
        half = 38 - 20 * t * t
        return (HULL, 1.0) if abs(x - cx) <= half else None

    canvas.shade((cx - 40, WATERLINE - 9, cx + 40, WATERLINE + 7), hull)
    canvas.rect(cx - 38, WATERLINE - 8, cx + 38, WATERLINE - 6.5, BRONZE, 0.9)


def text_width(text, scale):
    return (6 * len(text) - 1) * scale


def letter_rows(letter):
    """The letter's 7 rows, and its accent's 2 rows (or None)."""
    if letter in ACCENTS:
        base, accent = ACCENTS[letter]
        return FONT[base], accent
    return FONT[letter], None


def text(canvas, line, top, scale, colours, shadow):
    """One line of capitals, centred; top is the capitals' top edge.
    colours(y) gives the ink's colour at height y."""
    left = (SIZE - text_width(line, scale)) / 2
    cells = []
    for i, letter in enumerate(line):
        rows, accent = letter_rows(letter)
        x = left + 6 * scale * i
        for r, row in enumerate(rows):
            cells += [(x + c * scale, top + r * scale) for c, ink in enumerate(row) if ink == "#"]
        for r, row in enumerate(accent or ()):
            cells += [(x + c * scale, top + (r - 3) * scale) for c, ink in enumerate(row)
                      if ink == "#"]
    for x, y in cells:
        canvas.rect(x + shadow, y + shadow, x + scale + shadow, y + scale + shadow, SHADOW, 0.75)
    for x, y in cells:
        for band in range(scale):
            canvas.rect(x, y + band, x + scale, y + band + 1, colours(y + band))


def box_art(language):
    canvas = Canvas(SIZE)
    sky_and_water(canvas)
    city(canvas)
    cx = SIZE / 2
    glow(canvas, cx, 140, 92, GLOW, 0.42)
    water(canvas, cx)
    boat(canvas, cx)
    draw_lantern(canvas, cx - LANTERN_WIDTH * 68 / 2, WATERLINE - 8 - 68 * 0.94, 68)
    small, large = TITLES[language]
    text(canvas, small, 14, 2, lambda y: GOLD_TOP, 2)
    text(canvas, large, 48, 5, lambda y: mix(GOLD_TOP, GOLD_LOW, (y - 48) / 35), 3)
    text(canvas, MAKER, SIZE - 14, 1, lambda y: PALE, 1)
    return canvas


# --- PNG ----------------------------------------------------------------------


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(canvas):
    """An 8-bit RGB PNG; every row with filter 1 (Sub)."""
    raw = bytearray()
    for row in canvas.pixels:
        line = bytes(max(0, min(255, round(v))) for pixel in row for v in pixel)
        raw.append(1)
        raw += bytes(line[i] if i < 3 else (line[i] - line[i - 3]) & 0xFF
                     for i in range(len(line)))
    header = struct.pack(">IIBBBBB", canvas.size, canvas.size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_box_art.py ENGLISH.png GERMAN.png")
    for language, path in zip(("en", "de"), sys.argv[1:]):
        with open(path, "wb") as f:
            f.write(png(box_art(language)))
