"""A canvas that composites shapes with smooth edges, and the shapes it draws: predicates that
say whether a point (in pixel coordinates) lies inside."""

import math

SAMPLES = 4  # per axis: 16 samples per pixel for smooth edges


class Canvas:
    def __init__(self, width, height=None):
        height = width if height is None else height
        self.width = width
        self.height = height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def draw(self, inside, colour, box=None):
        """Composites `colour` (r, g, b, a in 0..255) wherever `inside(x, y)` holds."""
        x0, y0, x1, y1 = box if box else (0, 0, self.width, self.height)
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.width, int(math.ceil(x1))), min(self.height, int(math.ceil(y1)))
        step = 1.0 / SAMPLES
        offsets = [(i + 0.5) * step for i in range(SAMPLES)]
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = sum(1 for dy in offsets for dx in offsets if inside(x + dx, y + dy))
                if hits:
                    self._blend(x, y, colour, hits / (SAMPLES * SAMPLES))

    def _blend(self, x, y, colour, coverage):
        r, g, b, a = colour
        alpha = (a / 255.0) * coverage
        p = self.pixels[y * self.width + x]
        out = alpha + p[3] * (1 - alpha)
        if out <= 0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = (c * alpha + p[i] * p[3] * (1 - alpha)) / out
        p[3] = out

    def rows(self, with_alpha=True, background=(255, 255, 255)):
        for y in range(self.height):
            row = bytearray()
            for x in range(self.width):
                r, g, b, a = self.pixels[y * self.width + x]
                if with_alpha:
                    row += bytes((round(r), round(g), round(b), round(a * 255)))
                else:
                    row += bytes(round(c * a + bg * (1 - a)) for c, bg in zip((r, g, b), background))
            yield bytes(row)


# --- shapes -----------------------------------------------------------------------------------

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, outer, inner):
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= outer * outer


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if radius <= 0:
            return True
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def line(ax, ay, bx, by, width):
    half = width / 2.0

    def inside(x, y):
        dx, dy = bx - ax, by - ay
        length = dx * dx + dy * dy
        t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half
    return inside


def arc(cx, cy, r, width, start, end):
    """A stroke along the circle from angle `start` to `end` (degrees, counter-clockwise)."""
    half = width / 2.0

    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > half:
            return False
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        span = (end - start) % 360
        return (angle - start) % 360 <= span
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)
