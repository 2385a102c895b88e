#!/usr/bin/env python3
"""Draws Signalbox's images, the PNG files of its resources.

Every picture is made here from geometric shapes, so the images belong to the project. Only
Python's standard library is needed. Run it from anywhere; it writes the PNG files beside
itself:

    signalbox/images/draw_images.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4  # per axis: 16 samples per pixel for smooth edges


class Canvas:
    def __init__(self, size):
        self.size = size
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]

    def draw(self, inside, colour):
        """Composites `colour` (r, g, b, a in 0..255) wherever `inside(x, y)` holds."""
        step = 1.0 / SAMPLES
        offsets = [(i + 0.5) * step for i in range(SAMPLES)]
        for y in range(self.size):
            for x in range(self.size):
                hits = sum(1 for dy in offsets for dx in offsets if inside(x + dx, y + dy))
                if hits:
                    self._blend(x, y, colour, hits / (SAMPLES * SAMPLES))

    def _blend(self, x, y, colour, coverage):
        r, g, b, a = colour
        alpha = (a / 255.0) * coverage
        p = self.pixels[y * self.size + x]
        out = alpha + p[3] * (1 - alpha)
        if out <= 0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = (c * alpha + p[i] * p[3] * (1 - alpha)) / out
        p[3] = out

    def png(self):
        raw = bytearray()
        for y in range(self.size):
            raw.append(0)  # no filter
            for x in range(self.size):
                r, g, b, a = self.pixels[y * self.size + x]
                raw += bytes((round(r), round(g), round(b), round(a * 255)))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def segment(x0, y0, x1, y1, width):
    """A stroke from (x0, y0) to (x1, y1) with round ends."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    half = width / 2.0

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def any_of(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


WHITE = (255, 255, 255, 255)
SHADOW = (0, 0, 0, 90)


def badge(canvas, colour):
    """The round coloured disc every small image stands on, with a soft rim."""
    c = canvas.size / 2.0
    canvas.draw(circle(c, c + 0.5, c - 0.5), SHADOW)
    canvas.draw(circle(c, c, c - 1.0), colour)


# --- the notification-area icon: a clock whose hand turns while changes are recorded ------

TRAY_SIZE = 22
TRAY_BLUE = (38, 98, 178, 255)


def tray(hand_angle_degrees):
    canvas = Canvas(TRAY_SIZE)
    c = TRAY_SIZE / 2.0
    canvas.draw(circle(c, c + 0.6, c - 0.4), SHADOW)
    canvas.draw(circle(c, c, c - 1.0), TRAY_BLUE)
    canvas.draw(circle(c, c, c - 3.0), WHITE)
    for tick in range(12):
        a = math.radians(tick * 30)
        canvas.draw(circle(c + math.sin(a) * (c - 4.6), c - math.cos(a) * (c - 4.6), 0.55), TRAY_BLUE)
    a = math.radians(hand_angle_degrees)
    canvas.draw(segment(c, c, c + math.sin(a) * (c - 5.0), c - math.cos(a) * (c - 5.0), 1.8), TRAY_BLUE)
    canvas.draw(segment(c, c, c + 3.2, c, 1.8), (200, 60, 40, 255))
    canvas.draw(circle(c, c, 1.3), (200, 60, 40, 255))
    return canvas


# --- the notice and question images (16 x 16) ---------------------------------------------

SMALL = 16


def info_create():
    canvas = Canvas(SMALL)
    badge(canvas, (46, 150, 60, 255))
    canvas.draw(any_of(segment(8, 4.2, 8, 11.8, 2.4), segment(4.2, 8, 11.8, 8, 2.4)), WHITE)
    return canvas


def info_delete():
    canvas = Canvas(SMALL)
    badge(canvas, (196, 44, 44, 255))
    canvas.draw(any_of(segment(5.2, 5.2, 10.8, 10.8, 2.2), segment(10.8, 5.2, 5.2, 10.8, 2.2)), WHITE)
    return canvas


def info_change():
    canvas = Canvas(SMALL)
    badge(canvas, (222, 140, 20, 255))
    # a pencil lying across the disc
    canvas.draw(polygon([(4.0, 12.0), (4.6, 9.6), (9.8, 4.4), (11.6, 6.2), (6.4, 11.4)]), WHITE)
    canvas.draw(segment(10.4, 3.8, 12.2, 5.6, 1.4), WHITE)
    return canvas


def info_rename():
    canvas = Canvas(SMALL)
    badge(canvas, (50, 110, 190, 255))
    # an arrow to the right: the same item under a new name
    canvas.draw(any_of(segment(4.0, 8.0, 10.0, 8.0, 2.2),
                       polygon([(8.6, 4.4), (12.4, 8.0), (8.6, 11.6)])), WHITE)
    return canvas


def apply_mark():
    canvas = Canvas(SMALL)
    canvas.draw(any_of(segment(3.0, 8.6, 6.4, 12.0, 2.8), segment(6.4, 12.0, 13.0, 4.2, 2.8)),
                (46, 150, 60, 255))
    return canvas


IMAGES = {
    "tray.png": lambda: tray(0),
    "tray2.png": lambda: tray(90),
    "tray3.png": lambda: tray(180),
    "tray4.png": lambda: tray(270),
    "info-create.png": info_create,
    "info-delete.png": info_delete,
    "info-change.png": info_change,
    "info-rename.png": info_rename,
    "apply.png": apply_mark,
}


def main():
    for name, draw in IMAGES.items():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(draw().png())


if __name__ == "__main__":
    main()
