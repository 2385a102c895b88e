#!/usr/bin/env python3
"""Draws the emblem that marks tracked items in the file manager ("emblem-chronodex").

The picture is made here from geometric shapes, so it belongs to the project: a round green
badge with a white rim and a white clock hand pair, readable at 16 pixels. The script needs
nothing beyond Python's standard library and writes <size>/emblem-chronodex.png beside itself:

    pathbadge/icons/draw_emblem.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = (16, 22, 24, 32, 48, 64, 96, 128, 256)
SAMPLES = 4  # per axis, for smooth edges

GREEN = (46, 139, 87, 255)
DARK = (24, 84, 50, 255)
WHITE = (255, 255, 255, 255)


def coverage(inside, x, y):
    step = 1.0 / SAMPLES
    hits = 0
    for j in range(SAMPLES):
        for i in range(SAMPLES):
            if inside(x + (i + 0.5) * step, y + (j + 0.5) * step):
                hits += 1
    return hits / (SAMPLES * SAMPLES)


def blend(pixel, colour, amount):
    r, g, b, a = colour
    alpha = (a / 255.0) * amount
    out = alpha + pixel[3] * (1 - alpha)
    if out <= 0:
        return pixel
    mixed = [(c * alpha + p * pixel[3] * (1 - alpha)) / out for c, p in zip((r, g, b), pixel[:3])]
    return mixed + [out]


def segment(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= width / 2
    return inside


def layers(size):
    c = size / 2.0
    r = size / 2.0 - max(0.5, size / 32.0)
    rim = max(1.0, size / 12.0)
    hand = max(1.2, size / 9.0)
    return [
        (lambda x, y: math.hypot(x - c, y - c) <= r, DARK),
        (lambda x, y: math.hypot(x - c, y - c) <= r - rim * 0.6, WHITE),
        (lambda x, y: math.hypot(x - c, y - c) <= r - rim * 1.3, GREEN),
        (segment(c, c, c, c - r * 0.55, hand), WHITE),
        (segment(c, c, c + r * 0.42, c + r * 0.18, hand), WHITE),
    ]


def draw(size):
    pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]
    for inside, colour in layers(size):
        for y in range(size):
            for x in range(size):
                amount = coverage(inside, x, y)
                if amount:
                    pixels[y * size + x] = blend(pixels[y * size + x], colour, amount)
    rows = []
    for y in range(size):
        row = bytearray(b"\x00")
        for x in range(size):
            r, g, b, a = pixels[y * size + x]
            row += bytes((round(r), round(g), round(b), round(a * 255)))
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, data):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b"")


def main():
    for size in SIZES:
        folder = os.path.join(HERE, str(size))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "emblem-chronodex.png"), "wb") as out:
            out.write(png(size, draw(size)))


if __name__ == "__main__":
    main()
