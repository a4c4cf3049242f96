#!/usr/bin/env python3
"""Draws Oskaren's icon for the desktop's hicolor theme: PNGs at every size that theme lists and
a scalable SVG, all from the design of the window's own icon (../images/make_images.py).

    res/icons/make_icons.py            # rewrites the files next to this script
    res/icons/make_icons.py --check    # exits 1 if they differ from what it would write

At 16 and 32 pixels the PNGs are the window's icon itself, pixel for pixel. The other sizes are
drawn smoothly from SHAPES, which holds draw_icon's geometry once more, with every coordinate
put on the size's pixel grid, so that 24 and 48 pixels, where the 32-unit design lands on half
pixels, keep sharp edges; --check also proves that SHAPES, drawn as draw_icon draws, gives the
window's icon exactly.
"""

import math
import os
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
# Leaves no compiled copy of make_images.py in res/images/.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, os.pardir, "images"))
import make_images  # noqa: E402  (the window's pictures; imported, never changed from here)

SIZES = (16, 24, 32, 48, 64, 128, 256)
EXACT_SIZES = (16, 32)

# draw_icon's layers in painting order, on its 32-unit grid: (colour, shapes); a shape is
# ("rect", x0, y0, x1, y1, radius) or ("polygon", [(x, y), ...]).
SHAPES = [
    (make_images.LIME, [("rect", 2, 3, 6, 29, 0), ("rect", 2, 14, 10, 18, 0)]),
    (make_images.YELLOW, [("rect", 26, 3, 30, 29, 0), ("rect", 22, 14, 30, 18, 0)]),
    (make_images.SILVER, [("rect", 8, 7, 24, 25, 2)]),
    (make_images.NAVY, [("rect", 9.5, 8.5, 22.5, 23.5, 1)]),
    (make_images.WHITE, [("rect", 12, 15, 20, 17, 0),
                         ("polygon", [(10.5, 16), (14, 12), (14, 20)]),
                         ("polygon", [(21.5, 16), (18, 12), (18, 20)])]),
]


def draw(size, hard, on_grid=False):
    s = size / 32.0

    def place(value):
        # Half up, so that both edges of a shape move alike.
        return math.floor(value * s + 0.5) if on_grid else value * s

    canvas = make_images.Canvas(size, size)
    for colour, shapes in SHAPES:
        layer = make_images.Layer(size, size)
        for shape in shapes:
            if shape[0] == "rect":
                _, x0, y0, x1, y1, radius = shape
                layer.rect(place(x0), place(y0), place(x1), place(y1), radius * s)
            else:
                layer.polygon([(place(x), place(y)) for x, y in shape[1]])
        canvas.paint(layer, colour, hard=hard)
    return canvas


def smooth_pixels(canvas):
    """RGBA bytes per pixel, keeping the anti-aliased edges."""
    return [[(int(round(r)), int(round(g)), int(round(b)), int(round(a * 255)))
             for r, g, b, a in row] for row in canvas.px]


def exact_pixels(size):
    """The window's icon, as RGBA, transparent where it is."""
    icon = make_images.quantise_icon(make_images.draw_icon(size))
    return [[(0, 0, 0, 0) if p is None else p + (255,) for p in row] for row in icon]


def png_bytes(pixels):
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for p in row:
            raw += bytes(p)

    def chunk(kind, data):
        body = kind + data
        return (len(data).to_bytes(4, "big") + body +
                zlib.crc32(body).to_bytes(4, "big"))

    header = (len(pixels[0]).to_bytes(4, "big") + len(pixels).to_bytes(4, "big") +
              bytes((8, 6, 0, 0, 0)))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def png_pixel_data(data):
    """The uncompressed image data of a PNG this script wrote, for comparing pictures rather
    than one zlib's choices."""
    idat = b""
    at = 8
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        if data[at + 4:at + 8] == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    return zlib.decompress(idat)


def number(value):
    return ("%g" % value)


def svg_text():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" '
             'viewBox="0 0 32 32">',
             '  <title>Oskaren</title>']
    for colour, shapes in SHAPES:
        fill = "#%02X%02X%02X" % colour
        for shape in shapes:
            if shape[0] == "rect":
                _, x0, y0, x1, y1, radius = shape
                corner = ' rx="%s"' % number(radius) if radius else ""
                lines.append('  <rect x="%s" y="%s" width="%s" height="%s"%s fill="%s"/>' %
                             (number(x0), number(y0), number(x1 - x0), number(y1 - y0),
                              corner, fill))
            else:
                points = " ".join("%s,%s" % (number(x), number(y)) for x, y in shape[1])
                lines.append('  <polygon points="%s" fill="%s"/>' % (points, fill))
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def outputs():
    """File name -> bytes, for every file this script owns."""
    files = {}
    for size in SIZES:
        pixels = (exact_pixels(size) if size in EXACT_SIZES
                  else smooth_pixels(draw(size, False, on_grid=True)))
        files["oskaren-%d.png" % size] = png_bytes(pixels)
    files["oskaren.svg"] = svg_text().encode("ascii")
    return files


def check():
    faults = []
    for size in EXACT_SIZES:
        if make_images.quantise_icon(draw(size, True)) != \
                make_images.quantise_icon(make_images.draw_icon(size)):
            faults.append("SHAPES no longer draw the window's %d-pixel icon" % size)
    for name, wanted in outputs().items():
        path = os.path.join(HERE, name)
        if not os.path.exists(path):
            faults.append("%s is missing" % name)
            continue
        with open(path, "rb") as f:
            have = f.read()
        same = (png_pixel_data(have) == png_pixel_data(wanted) if name.endswith(".png")
                else have == wanted)
        if not same:
            faults.append("%s differs from what make_icons.py draws" % name)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def main():
    if sys.argv[1:] == ["--check"]:
        return check()
    if sys.argv[1:]:
        print(__doc__)
        return 2
    for name, data in outputs().items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
