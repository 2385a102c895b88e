#!/usr/bin/env python3
"""Draws Signalbox's images, the PNG files of its resources.

Every picture is made here from geometric shapes, so the images belong to the project. Only
Python's standard library is needed. Run it from anywhere; it writes the PNG files beside
itself:

    signalbox/images/draw_images.py
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "scripts"))
sys.dont_write_bytecode = True  # nothing left beside the shared module

from imagedraw.canvas import Canvas, circle, line, polygon, union  # noqa: E402
from imagedraw.pngfile import write_png  # noqa: E402


WHITE = (255, 255, 255, 255)
SHADOW = (0, 0, 0, 90)


def badge(canvas, colour):
    """The round coloured disc every small image stands on, with a soft rim."""
    c = canvas.width / 2.0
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
    canvas.draw(line(c, c, c + math.sin(a) * (c - 5.0), c - math.cos(a) * (c - 5.0), 1.8), TRAY_BLUE)
    canvas.draw(line(c, c, c + 3.2, c, 1.8), (200, 60, 40, 255))
    canvas.draw(circle(c, c, 1.3), (200, 60, 40, 255))
    return canvas


# --- the notice and question images (16 x 16) ---------------------------------------------

SMALL = 16


def info_create():
    canvas = Canvas(SMALL)
    badge(canvas, (46, 150, 60, 255))
    canvas.draw(union(line(8, 4.2, 8, 11.8, 2.4), line(4.2, 8, 11.8, 8, 2.4)), WHITE)
    return canvas


def info_delete():
    canvas = Canvas(SMALL)
    badge(canvas, (196, 44, 44, 255))
    canvas.draw(union(line(5.2, 5.2, 10.8, 10.8, 2.2), line(10.8, 5.2, 5.2, 10.8, 2.2)), WHITE)
    return canvas


def info_change():
    canvas = Canvas(SMALL)
    badge(canvas, (222, 140, 20, 255))
    # a pencil lying across the disc
    canvas.draw(polygon([(4.0, 12.0), (4.6, 9.6), (9.8, 4.4), (11.6, 6.2), (6.4, 11.4)]), WHITE)
    canvas.draw(line(10.4, 3.8, 12.2, 5.6, 1.4), WHITE)
    return canvas


def info_rename():
    canvas = Canvas(SMALL)
    badge(canvas, (50, 110, 190, 255))
    # an arrow to the right: the same item under a new name
    canvas.draw(union(line(4.0, 8.0, 10.0, 8.0, 2.2),
                       polygon([(8.6, 4.4), (12.4, 8.0), (8.6, 11.6)])), WHITE)
    return canvas


def apply_mark():
    canvas = Canvas(SMALL)
    canvas.draw(union(line(3.0, 8.6, 6.4, 12.0, 2.8), line(6.4, 12.0, 13.0, 4.2, 2.8)),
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
        write_png(os.path.join(HERE, name), draw())


if __name__ == "__main__":
    main()
