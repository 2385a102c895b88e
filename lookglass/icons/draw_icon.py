#!/usr/bin/env python3
"""Draws Chronodex's program icon ("chronodex" in the hicolor theme) at 16, 32 and 48 pixels.

The picture is the Chronodex mark of the window icon (a dial with two hands) on a white disc, so
that it reads on light and dark panels alike. It is drawn here from geometric shapes with the
shared drawing module and written as <size>/chronodex.png beside this script:

    lookglass/icons/draw_icon.py
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "images"))
sys.dont_write_bytecode = True  # nothing left beside the drawing modules

import draw_images  # noqa: E402
from imagedraw.canvas import Canvas, circle  # noqa: E402
from imagedraw.pngfile import write_png  # noqa: E402

SIZES = (16, 32, 48)


def icon(size):
    c = Canvas(size)
    c.draw(circle(size / 2.0, size / 2.0, size * 0.5), draw_images.WHITE)
    draw_images.logo(c, size)
    return c


def main():
    for size in SIZES:
        folder = os.path.join(HERE, str(size))
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, "chronodex.png"), icon(size))


if __name__ == "__main__":
    main()
