"""PNG files and chunks (the chunks serve animations too) written from a canvas."""

import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png_chunks(canvas, with_alpha=True):
    colour_type = 6 if with_alpha else 2
    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in canvas.rows(with_alpha))
    return chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def write_png(path, canvas, with_alpha=True):
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + png_chunks(canvas, with_alpha))
