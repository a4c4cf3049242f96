#!/usr/bin/env python3
"""Draws Oskaren's pictures and writes them as indexed PNG, compiled into the program and, for
the icon, installed into the desktop's icon theme.

    res/images/make_images.py            # rewrites the files next to this script

IDI_MAIN: 32 x 32 and 16 x 16, at most 16 colours (transparency included).
IDB_LOGO: 184 x 81, at most 256 colours, and logo@2x.png, the same at 368 x 162.
Standard library only, so the pictures can be changed anywhere.
"""

import math
import os
import struct
import zlib

SUB = 4  # samples per pixel along each axis


class Layer:
    """A shape mask at SUB x SUB samples per pixel."""

    def __init__(self, width, height):
        self.w, self.h = width, height
        self.sw, self.sh = width * SUB, height * SUB
        self.bits = bytearray(self.sw * self.sh)

    def _fill(self, x0, y0, x1, y1, inside):
        sx0 = max(0, int(math.floor(x0 * SUB)))
        sy0 = max(0, int(math.floor(y0 * SUB)))
        sx1 = min(self.sw, int(math.ceil(x1 * SUB)) + 1)
        sy1 = min(self.sh, int(math.ceil(y1 * SUB)) + 1)
        for sy in range(sy0, sy1):
            py = (sy + 0.5) / SUB
            row = sy * self.sw
            for sx in range(sx0, sx1):
                if inside((sx + 0.5) / SUB, py):
                    self.bits[row + sx] = 1

    def rect(self, x0, y0, x1, y1, radius=0.0):
        def inside(px, py):
            cx = min(max(px, x0 + radius), x1 - radius)
            cy = min(max(py, y0 + radius), y1 - radius)
            return (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius + 1e-9
        self._fill(x0, y0, x1, y1, inside)

    def circle(self, cx, cy, r):
        self._fill(cx - r, cy - r, cx + r, cy + r,
                   lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= r * r)

    def polygon(self, points):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def inside(px, py):
            result = False
            j = len(points) - 1
            for i, (xi, yi) in enumerate(points):
                xj, yj = points[j]
                if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
                    result = not result
                j = i
            return result
        self._fill(min(xs), min(ys), max(xs), max(ys), inside)

    def stroke(self, points, width):
        half = width / 2.0
        for (ax, ay), (bx, by) in zip(points, points[1:]):
            dx, dy = bx - ax, by - ay
            length2 = dx * dx + dy * dy or 1e-12

            def inside(px, py, ax=ax, ay=ay, dx=dx, dy=dy, length2=length2):
                t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
                qx, qy = ax + t * dx - px, ay + t * dy - py
                return qx * qx + qy * qy <= half * half
            self._fill(min(ax, bx) - half, min(ay, by) - half,
                       max(ax, bx) + half, max(ay, by) + half, inside)

    def coverage(self, x, y):
        total = 0
        for sy in range(y * SUB, (y + 1) * SUB):
            row = sy * self.sw
            total += sum(self.bits[row + x * SUB: row + (x + 1) * SUB])
        return total / float(SUB * SUB)


class Canvas:
    """RGBA pixels, floats 0..255 and alpha 0..1."""

    def __init__(self, width, height, background=None):
        self.w, self.h = width, height
        self.px = [[background if background else (0.0, 0.0, 0.0, 0.0)
                    for _ in range(width)] for _ in range(height)]

    def paint(self, layer, color, hard=False):
        for y in range(self.h):
            for x in range(self.w):
                a = layer.coverage(x, y)
                if hard:
                    a = 1.0 if a >= 0.5 else 0.0
                if a <= 0.0:
                    continue
                r, g, b, da = self.px[y][x]
                out_a = a + da * (1 - a)
                mix = [(c * a + d * da * (1 - a)) / out_a for c, d in zip(color, (r, g, b))]
                self.px[y][x] = (mix[0], mix[1], mix[2], out_a)


def arc(cx, cy, rx, ry, a0, a1, steps=24):
    """Points on an elliptical arc; angles in degrees, counter-clockwise, y pointing up."""
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / steps)))
            for i in range(steps + 1)]


# The word "Oskaren" as strokes, in units of the x-height; baseline y = 0, y up.
def glyph_strokes(letter):
    if letter == "O":
        return 1.15, [arc(0.55, 0.72, 0.52, 0.72, 0, 360, 48)]
    if letter == "s":
        top = arc(0.3, 0.75, 0.28, 0.25, 20, 270, 16)
        bottom = arc(0.3, 0.25, 0.28, 0.25, 90, -160, 16)
        return 0.62, [top + bottom]
    if letter == "k":
        return 0.62, [[(0.05, 0.0), (0.05, 1.45)], [(0.6, 1.0), (0.05, 0.42)],
                      [(0.24, 0.6), (0.62, 0.0)]]
    if letter == "a":
        return 0.78, [arc(0.36, 0.5, 0.33, 0.48, 0, 360, 32), [(0.7, 1.0), (0.7, 0.0)]]
    if letter == "r":
        return 0.55, [[(0.05, 0.0), (0.05, 1.0)], arc(0.45, 0.45, 0.4, 0.55, 180, 80, 12)]
    if letter == "e":
        return 0.75, [[(0.05, 0.5), (0.7, 0.5)] + arc(0.38, 0.5, 0.34, 0.48, 0, 315, 28)]
    if letter == "n":
        return 0.72, [[(0.05, 0.0), (0.05, 1.0)],
                      arc(0.37, 0.55, 0.32, 0.45, 180, 0, 16) + [(0.69, 0.0)]]
    raise ValueError(letter)


def draw_word(layer, word, x, baseline, unit, width, spacing=0.22):
    for letter in word:
        advance, strokes = glyph_strokes(letter)
        for stroke in strokes:
            layer.stroke([(x + px * unit, baseline - py * unit) for px, py in stroke], width)
        x += (advance + spacing) * unit
    return x


def word_width(word, unit, spacing=0.22):
    return sum((glyph_strokes(c)[0] + spacing) * unit for c in word) - spacing * unit


# The classic 16-colour palette; an icon takes the nearest of these for every pixel.
VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
NAVY, GREEN, OLIVE, WHITE, YELLOW, LIME, SILVER = (VGA16[4], VGA16[2], VGA16[3], VGA16[15],
                                                   VGA16[11], VGA16[10], VGA16[7])


def draw_icon(size):
    """A gateway between two buses: bus A left, bus B right, a two-way arrow in the box."""
    s = size / 32.0
    c = Canvas(size, size)
    bus_a, bus_b, frame, box, arrow = (Layer(size, size) for _ in range(5))
    bus_a.rect(2 * s, 3 * s, 6 * s, 29 * s)
    bus_a.rect(2 * s, 14 * s, 10 * s, 18 * s)
    bus_b.rect(26 * s, 3 * s, 30 * s, 29 * s)
    bus_b.rect(22 * s, 14 * s, 30 * s, 18 * s)
    frame.rect(8 * s, 7 * s, 24 * s, 25 * s, 2 * s)
    box.rect(9.5 * s, 8.5 * s, 22.5 * s, 23.5 * s, 1 * s)
    arrow.rect(12 * s, 15 * s, 20 * s, 17 * s)
    arrow.polygon([(10.5 * s, 16 * s), (14 * s, 12 * s), (14 * s, 20 * s)])
    arrow.polygon([(21.5 * s, 16 * s), (18 * s, 12 * s), (18 * s, 20 * s)])
    for layer, color in ((bus_a, LIME), (bus_b, YELLOW), (frame, SILVER), (box, NAVY),
                         (arrow, WHITE)):
        c.paint(layer, color, hard=True)
    return c


def draw_logo(scale=1):
    """The logo at 184 x 81 logical pixels, drawn with scale device pixels to each."""
    w, h = 184 * scale, 81 * scale

    def at(*values):
        return [v * scale for v in values]

    def points(*pairs):
        return [(x * scale, y * scale) for x, y in pairs]

    c = Canvas(w, h)
    for y in range(h):
        t = y / (h - 1.0)
        top, bottom = (222, 233, 247), (255, 255, 255)
        row = tuple(a + (b - a) * t for a, b in zip(top, bottom))
        for x in range(w):
            c.px[y][x] = (row[0], row[1], row[2], 1.0)

    border = Layer(w, h)
    border.rect(0, 0, w, scale)
    border.rect(0, h - scale, w, h)
    border.rect(0, 0, scale, h)
    border.rect(w - scale, 0, w, h)
    c.paint(border, (40, 70, 140))

    # Bus A above, bus B below, each with two nodes; the gateway joins them.
    bus_a, bus_b, nodes, box, arrows = (Layer(w, h) for _ in range(5))
    bus_a.stroke(points((8, 16), (66, 16)), 3 * scale)
    bus_b.stroke(points((8, 65), (66, 65)), 3 * scale)
    for x in (14, 58):
        bus_a.stroke(points((x, 16), (x, 24)), 2 * scale)
        bus_b.stroke(points((x, 57), (x, 65)), 2 * scale)
        nodes.rect(*at(x - 4, 24, x + 4, 30, 1.5))
        nodes.rect(*at(x - 4, 51, x + 4, 57, 1.5))
    bus_a.stroke(points((37, 16), (37, 28)), 3 * scale)
    bus_b.stroke(points((37, 53), (37, 65)), 3 * scale)
    box.rect(*at(24, 28, 50, 53, 4))
    arrows.stroke(points((37, 33), (37, 48)), 2.5 * scale)
    arrows.polygon(points((37, 30.5), (32.5, 36), (41.5, 36)))
    arrows.polygon(points((37, 50.5), (32.5, 45), (41.5, 45)))
    c.paint(bus_a, (230, 140, 20))
    c.paint(bus_b, (40, 160, 60))
    c.paint(nodes, (110, 120, 140))
    c.paint(box, (30, 60, 150))
    c.paint(arrows, (255, 255, 255))

    # The name, with a soft shadow, and a stretch of bus signal under it.
    unit = 14.5
    x0 = 76 + (104 - word_width("Oskaren", unit)) / 2
    shadow, word = Layer(w, h), Layer(w, h)
    draw_word(shadow, "Oskaren", *at(x0 + 1.2, 50 + 1.2, unit, 3.2))
    draw_word(word, "Oskaren", *at(x0, 50, unit, 3.2))
    c.paint(shadow, (150, 165, 190))
    c.paint(word, (25, 45, 120))

    signal = Layer(w, h)
    levels = [1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1]
    step = 100.0 / len(levels)
    trace = []
    for i, level in enumerate(levels):
        y = 60 if level else 67
        trace += [(78 + i * step, y), (78 + (i + 1) * step, y)]
    signal.stroke(points(*trace), 1.4 * scale)
    c.paint(signal, (200, 90, 40))
    return c


BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]
LEVELS = (6, 7, 6)  # 252 colours at most


def quantise_logo(canvas):
    """Ordered dithering onto a 6 x 7 x 6 colour cube."""
    pixels = []
    for y in range(canvas.h):
        row = []
        for x in range(canvas.w):
            r, g, b, _ = canvas.px[y][x]
            d = (BAYER4[y % 4][x % 4] + 0.5) / 16.0 - 0.5
            out = []
            for value, n in zip((r, g, b), LEVELS):
                q = int(round(value / 255.0 * (n - 1) + d))
                out.append(int(round(min(n - 1, max(0, q)) * 255.0 / (n - 1))))
            row.append(tuple(out))
        pixels.append(row)
    return pixels


def quantise_icon(canvas):
    """Nearest colour of the 16-colour palette; transparent where nothing was drawn."""
    pixels = []
    for y in range(canvas.h):
        row = []
        for x in range(canvas.w):
            r, g, b, a = canvas.px[y][x]
            if a < 0.5:
                row.append(None)
                continue
            row.append(min(VGA16, key=lambda p: (p[0] - r) ** 2 + (p[1] - g) ** 2 +
                           (p[2] - b) ** 2))
        pixels.append(row)
    return pixels


def palette_of(pixels):
    """The colours in use, the transparent one (None) first."""
    return sorted({p for row in pixels for p in row}, key=lambda p: (p is not None, p))


def write_png(path, pixels, bit_depth):
    """An indexed PNG: a palette of the colours in use, bit_depth bits per pixel."""
    colours = palette_of(pixels)
    if len(colours) > 1 << bit_depth:
        raise ValueError("%s: %d colours in %d bits" % (path, len(colours), bit_depth))
    index = {colour: i for i, colour in enumerate(colours)}
    per_byte = 8 // bit_depth
    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        packed = 0
        for i, p in enumerate(row):
            packed = (packed << bit_depth) | index[p]
            if i % per_byte == per_byte - 1:
                raw.append(packed)
                packed = 0
        if len(row) % per_byte:
            raw.append(packed << (bit_depth * (per_byte - len(row) % per_byte)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), bit_depth, 3, 0, 0, 0)
    palette = b"".join(bytes((0, 0, 0)) if c is None else bytes(c) for c in colours)
    chunks = chunk(b"IHDR", header) + chunk(b"PLTE", palette)
    if colours[0] is None:
        chunks += chunk(b"tRNS", b"\x00")  # entry 0 clear, the rest opaque
    chunks += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunks)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for size in (32, 16):
        write_png(os.path.join(here, "oskaren-%d.png" % size), quantise_icon(draw_icon(size)), 4)
    write_png(os.path.join(here, "logo.png"), quantise_logo(draw_logo()), 8)
    # For screens scaled above 1, which Qt gives the @2x file beside the logo.
    write_png(os.path.join(here, "logo@2x.png"), quantise_logo(draw_logo(2)), 8)


if __name__ == "__main__":
    main()
