#!/usr/bin/env python3
"""Draws Lookglass's images: the PNG files of its resources and the busy animation.

Everything is drawn here from geometric shapes, so the pictures belong to the project. The
script needs nothing beyond Python's standard library. Run it from anywhere; it writes beside
itself (the PNG files) and into its parent folder ("waitanim.mng"):

    lookglass/images/draw_images.py
"""

import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "scripts"))
sys.dont_write_bytecode = True  # nothing left beside the shared module

from imagedraw.canvas import Canvas, arc, circle, line, minus, polygon, rect, ring, union  # noqa: E402
from imagedraw.pngfile import chunk, png_chunks, write_png  # noqa: E402


# --- colours ----------------------------------------------------------------------------------

WHITE = (255, 255, 255, 255)
BLACK = (30, 30, 30, 255)
GREEN = (52, 160, 72, 255)
RED = (208, 48, 40, 255)
BLUE = (44, 110, 200, 255)
DARK_BLUE = (28, 70, 140, 255)
ORANGE = (236, 140, 30, 255)
YELLOW = (240, 196, 60, 255)
GREY = (120, 120, 120, 255)
FOLDER = (232, 180, 72, 255)
FOLDER_DARK = (196, 140, 40, 255)
SHADE = (0, 0, 0, 60)


def translucent(colour, alpha):
    return colour[:3] + (alpha,)


# --- pictograms -------------------------------------------------------------------------------

def logo(c, s, face=BLUE, hand_angle=60):
    """The Chronodex mark: a dial with two hands, scaled to an s x s square."""
    m = s / 2.0
    c.draw(circle(m, m, s * 0.47), face)
    c.draw(circle(m, m, s * 0.34), WHITE)
    c.draw(line(m, m, m, m - s * 0.26, max(1.2, s * 0.09)), face)
    a = math.radians(hand_angle)
    c.draw(line(m, m, m + math.cos(a) * s * 0.2, m - math.sin(a) * s * 0.2, max(1.2, s * 0.09)), face)


def folder(c, x, y, w, h):
    c.draw(rect(x, y, x + w * 0.45, y + h * 0.3, h * 0.08), FOLDER_DARK)
    c.draw(rect(x, y + h * 0.15, x + w, y + h, h * 0.08), FOLDER)
    c.draw(rect(x, y + h * 0.15, x + w, y + h * 0.3), FOLDER_DARK)


def gear(c, cx, cy, r, colour):
    teeth = []
    for k in range(8):
        a = math.radians(k * 45)
        teeth.append(line(cx + math.cos(a) * r * 0.55, cy + math.sin(a) * r * 0.55,
                          cx + math.cos(a) * r * 0.95, cy + math.sin(a) * r * 0.95, r * 0.32))
    c.draw(minus(union(circle(cx, cy, r * 0.72), *teeth), circle(cx, cy, r * 0.3)), colour)


def arrow(c, s, direction, colour):
    """A block arrow in an s x s square pointing left, right, up or down."""
    m = s / 2.0
    shaft = s * 0.16
    points = [(s * 0.12, m), (m, s * 0.15), (m, m - shaft), (s * 0.88, m - shaft),
              (s * 0.88, m + shaft), (m, m + shaft), (m, s * 0.85)]
    rotations = {"left": 0, "up": 90, "right": 180, "down": 270}
    a = math.radians(rotations[direction])

    def turned(px, py):
        dx, dy = px - m, py - m
        return (m + dx * math.cos(a) - dy * math.sin(a), m + dx * math.sin(a) + dy * math.cos(a))
    c.draw(polygon([turned(px, py) for px, py in points]), colour)


def triangle(c, s, direction, colour):
    if direction == "up":
        pts = [(s * 0.5, s * 0.25), (s * 0.85, s * 0.72), (s * 0.15, s * 0.72)]
    elif direction == "down":
        pts = [(s * 0.15, s * 0.28), (s * 0.85, s * 0.28), (s * 0.5, s * 0.75)]
    else:
        pts = [(s * 0.3, s * 0.15), (s * 0.85, s * 0.5), (s * 0.3, s * 0.85)]
    c.draw(polygon(pts), colour)


def plus_badge(c, s, colour):
    m = s / 2.0
    c.draw(circle(m, m, s * 0.45), colour)
    c.draw(union(line(m, s * 0.25, m, s * 0.75, s * 0.14), line(s * 0.25, m, s * 0.75, m, s * 0.14)), WHITE)


def cross_badge(c, s, colour):
    m = s / 2.0
    c.draw(circle(m, m, s * 0.45), colour)
    d = s * 0.18
    c.draw(union(line(m - d, m - d, m + d, m + d, s * 0.13), line(m - d, m + d, m + d, m - d, s * 0.13)), WHITE)


def check(c, s, colour):
    c.draw(union(line(s * 0.15, s * 0.55, s * 0.4, s * 0.8, s * 0.16),
                 line(s * 0.4, s * 0.8, s * 0.85, s * 0.22, s * 0.16)), colour)


def pause_bars(c, s, colour):
    c.draw(union(rect(s * 0.2, s * 0.15, s * 0.42, s * 0.85, s * 0.04),
                 rect(s * 0.58, s * 0.15, s * 0.8, s * 0.85, s * 0.04)), colour)


def tag_shape(c, s, colour):
    outline = polygon([(s * 0.1, s * 0.3), (s * 0.62, s * 0.3), (s * 0.92, s * 0.55),
                       (s * 0.62, s * 0.8), (s * 0.1, s * 0.8)])
    c.draw(minus(outline, circle(s * 0.66, s * 0.55, s * 0.07)), colour)
    c.draw(line(s * 0.66, s * 0.55, s * 0.9, s * 0.15, s * 0.04), GREY)


def clock(c, cx, cy, r, colour):
    c.draw(circle(cx, cy, r), WHITE)
    c.draw(ring(cx, cy, r, r * 0.82), colour)
    c.draw(line(cx, cy, cx, cy - r * 0.6, r * 0.16), colour)
    c.draw(line(cx, cy, cx + r * 0.45, cy, r * 0.16), colour)


def circular_arrow(c, s, colour, clockwise):
    m = s / 2.0
    c.draw(arc(m, m, s * 0.32, s * 0.12, 120, 60) if clockwise else arc(m, m, s * 0.32, s * 0.12, 60, 0), colour)
    a = math.radians(60 if clockwise else 0)
    tip_x, tip_y = m + math.cos(a) * s * 0.32, m - math.sin(a) * s * 0.32
    c.draw(polygon([(tip_x - s * 0.14, tip_y - s * 0.08), (tip_x + s * 0.14, tip_y - s * 0.08),
                    (tip_x, tip_y + s * 0.14)]), colour)


def document(c, x, y, w, h):
    c.draw(rect(x, y, x + w, y + h, w * 0.06), GREY)
    c.draw(rect(x + 1, y + 1, x + w - 1, y + h - 1, w * 0.05), WHITE)
    for k in range(3):
        ly = y + h * (0.3 + 0.2 * k)
        c.draw(line(x + w * 0.2, ly, x + w * 0.8, ly, max(1.0, h * 0.05)), (160, 160, 160, 255))


def eye(c, s):
    m = s / 2.0
    lens = lambda x, y: ((x - m) / (s * 0.45)) ** 2 + ((y - m) / (s * 0.25)) ** 2 <= 1
    c.draw(lens, DARK_BLUE)
    c.draw(lambda x, y: ((x - m) / (s * 0.4)) ** 2 + ((y - m) / (s * 0.2)) ** 2 <= 1, WHITE)
    c.draw(circle(m, m, s * 0.17), BLUE)
    c.draw(circle(m, m, s * 0.07), BLACK)


def cylinder(c, x, y, w, h, colour):
    ry = h * 0.12
    c.draw(rect(x, y + ry, x + w, y + h - ry), colour)
    c.draw(lambda px, py: ((px - x - w / 2) / (w / 2)) ** 2 + ((py - y - h + ry) / ry) ** 2 <= 1, colour)
    c.draw(lambda px, py: ((px - x - w / 2) / (w / 2)) ** 2 + ((py - y - ry) / ry) ** 2 <= 1, (120, 170, 230, 255))


# A 5 x 7 block font with the letters of the product name.
LETTERS = {
    "C": ["01111", "10000", "10000", "10000", "10000", "10000", "01111"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "X": ["10001", "01010", "00100", "00100", "00100", "01010", "10001"],
}


def word(c, text, x, y, cell, colour):
    for letter in text:
        cells = [rect(x + col * cell, y + row * cell, x + (col + 1) * cell, y + (row + 1) * cell)
                 for row, bits in enumerate(LETTERS[letter]) for col, bit in enumerate(bits) if bit == "1"]
        c.draw(union(*cells), colour, (x, y, x + 5 * cell + 1, y + 7 * cell + 1))
        x += 6 * cell


# --- the images -------------------------------------------------------------------------------

def image(size, paint):
    w, h = size if isinstance(size, tuple) else (size, size)
    c = Canvas(w, h)
    paint(c, w)
    return c


IMAGES = {
    "add.png": (22, lambda c, s: plus_badge(c, s, GREEN)),
    "apply.png": (22, lambda c, s: check(c, s, GREEN)),
    "back.png": (16, lambda c, s: arrow(c, s, "left", BLUE)),
    "configure.png": (48, lambda c, s: gear(c, s / 2, s / 2, s * 0.46, GREY)),
    "delete.png": (22, lambda c, s: cross_badge(c, s, RED)),
    "dialog-tag.png": (32, lambda c, s: tag_shape(c, s, YELLOW)),
    "downarrow.png": (16, lambda c, s: triangle(c, s, "down", DARK_BLUE)),
    "folder_clock.png": (48, lambda c, s: (folder(c, 2, 6, 40, 32), clock(c, 34, 34, 12, DARK_BLUE))),
    "folder_config.png": (48, lambda c, s: (folder(c, 2, 6, 40, 32), gear(c, 34, 34, 13, GREY))),
    "folder_magic.png": (48, lambda c, s: (folder(c, 2, 6, 40, 32), star(c, 34, 32, 13, YELLOW))),
    "forward.png": (16, lambda c, s: arrow(c, s, "right", BLUE)),
    "history.png": (32, lambda c, s: (clock(c, s / 2, s / 2, s * 0.36, DARK_BLUE),
                                      circular_arrow(c, s, BLUE, False))),
    "info-change.png": (16, lambda c, s: (c.draw(line(3, 13, 13, 3, 3.5), ORANGE), c.draw(circle(3, 13, 2), BLACK))),
    "info-create.png": (16, lambda c, s: plus_badge(c, s, GREEN)),
    "info-delete.png": (16, lambda c, s: (c.draw(circle(8, 8, 7.2), RED), c.draw(line(4, 8, 12, 8, 2.4), WHITE))),
    "info-pause.png": (11, lambda c, s: pause_bars(c, s, DARK_BLUE)),
    "info-rename.png": (16, lambda c, s: arrow(c, s, "right", ORANGE)),
    "info-resume.png": (11, lambda c, s: triangle(c, s, "right", GREEN)),
    "logo_name.png": ((267, 64), lambda c, s: (logo_at(c, 4, 4, 56), word(c, "CHRONODEX", 70, 19.4, 3.6, DARK_BLUE))),
    "logo_red.png": (16, lambda c, s: logo(c, s, RED)),
    "logo_window.png": (32, lambda c, s: logo(c, s)),
    "no_track.png": (16, lambda c, s: no_entry(c, s, 255)),
    "no_track_transparent.png": (16, lambda c, s: no_entry(c, s, 110)),
    "open.png": (22, lambda c, s: (folder(c, 1, 3, 20, 16), c.draw(polygon([(4, 10), (21, 10), (18, 19), (1, 19)]),
                                                                    (248, 206, 110, 255)))),
    "parentdir.png": (16, lambda c, s: (folder(c, 0, 4, 16, 12), arrow_small_up(c))),
    "pause.png": (22, lambda c, s: pause_bars(c, s, DARK_BLUE)),
    "proginfo.png": (48, lambda c, s: (c.draw(circle(24, 24, 22), BLUE), c.draw(circle(24, 13, 3.5), WHITE),
                                       c.draw(rect(20.5, 19, 27.5, 37, 1.5), WHITE))),
    "redo.png": (22, lambda c, s: circular_arrow(c, s, GREEN, True)),
    "rep_move.png": (48, lambda c, s: (cylinder(c, 4, 8, 24, 34, BLUE), big_arrow_right(c))),
    "restore.png": (32, lambda c, s: (document(c, 8, 6, 16, 20), circular_arrow(c, s, GREEN, False))),
    "resume.png": (22, lambda c, s: triangle(c, s, "right", GREEN)),
    "tag.png": (32, lambda c, s: tag_shape(c, s, ORANGE)),
    "track.png": (16, lambda c, s: (c.draw(circle(8, 8, 7.2), GREEN), check_small(c))),
    "track_transparent.png": (16, lambda c, s: (c.draw(circle(8, 8, 7.2), translucent(GREEN, 110)),
                                                check_small(c, 150))),
    "tray.png": (16, lambda c, s: logo(c, s, BLUE, 60)),
    "tray2.png": (16, lambda c, s: logo(c, s, BLUE, -30)),
    "tray3.png": (16, lambda c, s: logo(c, s, BLUE, -120)),
    "tray4.png": (16, lambda c, s: logo(c, s, BLUE, 150)),
    "uparrow.png": (16, lambda c, s: triangle(c, s, "up", DARK_BLUE)),
    "view.png": (32, lambda c, s: eye(c, s)),
}


def star(c, cx, cy, r, colour):
    points = []
    for k in range(10):
        a = math.radians(90 + k * 36)
        radius = r if k % 2 == 0 else r * 0.45
        points.append((cx + math.cos(a) * radius, cy - math.sin(a) * radius))
    c.draw(polygon(points), colour)
    c.draw(circle(cx, cy, r * 0.15), WHITE)


def logo_at(c, x, y, s):
    sub = Canvas(s, s)
    logo(sub, s)
    for py in range(s):
        for px in range(s):
            r, g, b, a = sub.pixels[py * s + px]
            if a > 0:
                c._blend(x + px, y + py, (r, g, b, 255), a)


def no_entry(c, s, alpha):
    m = s / 2.0
    c.draw(ring(m, m, s * 0.45, s * 0.3), translucent(RED, alpha))
    c.draw(line(s * 0.22, s * 0.78, s * 0.78, s * 0.22, s * 0.15), translucent(RED, alpha))


def check_small(c, alpha=255):
    c.draw(union(line(4, 8.5, 7, 11.5, 2), line(7, 11.5, 12, 5, 2)), translucent(WHITE, alpha))


def arrow_small_up(c):
    c.draw(polygon([(8, 6), (12, 10.5), (9.5, 10.5), (9.5, 14), (6.5, 14), (6.5, 10.5), (4, 10.5)]), DARK_BLUE)


def big_arrow_right(c):
    c.draw(polygon([(24, 20), (36, 20), (36, 13), (46, 25), (36, 37), (36, 30), (24, 30)]), GREEN)


# --- busy animation ---------------------------------------------------------------------------

def spinner_frame(size, step, steps):
    c = Canvas(size, size)
    m = size / 2.0
    for k in range(steps):
        a = math.radians(90 - k * 360.0 / steps)
        age = (step - k) % steps
        alpha = max(40, 255 - age * 30)
        c.draw(circle(m + math.cos(a) * size * 0.34, m - math.sin(a) * size * 0.34, size * 0.11),
               translucent(DARK_BLUE, alpha))
    return c


# --- the animation file -----------------------------------------------------------------------

def write_mng(path, frames, ticks_per_second, ticks_per_frame):
    width, height = frames[0].width, frames[0].height
    # Simplicity profile: valid, simple MNG features only, transparency present.
    header = struct.pack(">IIIIIII", width, height, ticks_per_second, 0, len(frames),
                         len(frames) * ticks_per_frame, 0x0000000B)
    # Repeat the whole animation forever.
    term = struct.pack(">BBII", 3, 0, 0, 0x7FFFFFFF)
    # Framing mode 1, no name, change the interframe delay for every later frame.
    fram = struct.pack(">BBBBBBI", 1, 0, 2, 0, 0, 0, ticks_per_frame)
    data = b"\x8aMNG\r\n\x1a\n" + chunk(b"MHDR", header) + chunk(b"TERM", term) + chunk(b"FRAM", fram)
    for frame in frames:
        data += png_chunks(frame)
    data += chunk(b"MEND", b"")
    with open(path, "wb") as out:
        out.write(data)


def main():
    for name, (size, paint) in sorted(IMAGES.items()):
        canvas = image(size, paint)
        write_png(os.path.join(HERE, name), canvas, with_alpha=(name != "logo_red.png"))
    steps = 8
    frames = [spinner_frame(16, step, steps) for step in range(steps)]
    write_mng(os.path.join(os.path.dirname(HERE), "waitanim.mng"), frames, 100, 10)


if __name__ == "__main__":
    main()
