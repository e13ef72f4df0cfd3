#!/usr/bin/env python3
"""Draws the menu items' pictures (16 by 16) and the main window's banner as PNG files beside this script,
with the shapes of make-preference-images.py (tested per pixel, four by four samples a pixel)."""
import importlib
import math
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
shapes = importlib.import_module("make-preference-images")
disc, rect, ring, triangle, write_png = shapes.disc, shapes.rect, shapes.ring, shapes.triangle, shapes.write_png

CLEAR = (0, 0, 0, 0)


def layers(*parts):
    """A picture of (shape, colour) layers, the last on top."""
    def pixel(x, y):
        for shape, colour in reversed(parts):
            if shape(x, y):
                return colour + (255,) if len(colour) == 3 else colour
        return CLEAR
    return pixel


def either(*shapes_):
    return lambda x, y: any(s(x, y) for s in shapes_)


def minus(shape, *holes):
    return lambda x, y: shape(x, y) and not any(h(x, y) for h in holes)


def line(x0, y0, x1, y1, width):
    """A stroke from one point to another."""
    length = math.hypot(x1 - x0, y1 - y0)

    def inside(x, y):
        t = ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / (length * length)
        if t < 0 or t > 1:
            return False
        return abs((x - x0) * (y1 - y0) - (y - y0) * (x1 - x0)) / length <= width / 2
    return inside


def envelope(x0, y0, x1, y1, edge):
    """An envelope's outline and its flap, as a stroke of the given width."""
    outline = minus(rect(x0, y0, x1, y1), rect(x0 + edge, y0 + edge, x1 - edge, y1 - edge))
    middle = (x0 + x1) / 2
    flap = either(line(x0, y0, middle, (y0 + y1) / 2 + 1, edge), line(x1, y0, middle, (y0 + y1) / 2 + 1, edge))
    return either(outline, flap)


def person(dx=0.0):
    """Head and shoulders."""
    return either(disc(6 + dx, 5, 3), minus(disc(6 + dx, 15.5, 6), rect(-1, 15.5, 17, 17)))


BLUE = (50, 100, 190)
GREEN = (50, 160, 70)
RED = (205, 50, 45)
DARK = (60, 60, 64)
PAPER = (250, 250, 245)

FACE_SMILE = ring(8, 8, 3.2, 4.6, 200, 340)
FACE_FROWN = ring(8, 13.5, 3.2, 4.6, 20, 160)
EYES = either(disc(5.6, 6, 1.1), disc(10.4, 6, 1.1))


def blurred_disc(x, y):
    """A disc whose edge fades out."""
    d = math.hypot(x - 8, y - 8)
    alpha = max(0.0, min(1.0, (7.5 - d) / 4.5))
    return (70, 120, 200, round(255 * alpha))


ICONS = {
    # Mail with a picture in it: an envelope and a small camera.
    "VMail": layers((rect(1, 3, 15, 13), PAPER), (envelope(1, 3, 15, 13, 1.2), BLUE),
                    (rect(9, 9, 14, 13.5), DARK), (triangle((13.5, 11.2), (16, 9.5), (16, 13)), DARK)),
    "AddPal": layers((person(), BLUE), (either(rect(9.5, 10.8, 16, 13.2), rect(11.6, 8.7, 13.9, 15.3)), GREEN)),
    "Refuse_PAL": layers((person(), BLUE), (ring(12, 12, 2.6, 4, 0, 360), RED),
                         (line(9.4, 14.6, 14.6, 9.4, 1.4), RED)),
    # An envelope and an arrow back to its sender.
    "ReplyQM": layers((rect(4, 6, 15.5, 14), PAPER), (envelope(4, 6, 15.5, 14, 1.1), BLUE),
                      (ring(7, 8.5, 3.2, 4.8, 90, 200), DARK), (triangle((0.5, 7), (5, 2.5), (5, 10.5)), DARK)),
    "Play_Audio": layers((either(rect(1.5, 6, 4.5, 10), triangle((3.5, 8), (9, 2.5), (9, 13.5))), DARK),
                         (ring(8, 8, 3, 4.3, 310, 410), GREEN), (ring(8, 8, 5.6, 6.9, 310, 410), GREEN)),
    "positive_smile": layers((disc(8, 8, 7.2), GREEN), (either(EYES, FACE_SMILE), PAPER)),
    "negative_smile": layers((disc(8, 8, 7.2), RED), (either(EYES, FACE_FROWN), PAPER)),
    "QM_Blur": blurred_disc,
    # A cut stone: hard edges and a bright facet.
    "QM_Sharpen": layers((triangle((8, 1), (15, 8), (1, 8)), BLUE), (triangle((1, 8), (15, 8), (8, 15)), (30, 60, 130)),
                         (triangle((8, 2.5), (11.5, 8), (4.5, 8)), (170, 210, 250))),
}


def banner(x, y):
    """The banner over the main window's panes: a band of blue shading into teal with three speech
    bubbles and a camera, drawn to sit in a 60-point-high strip."""
    t = x / 468
    background = (round(30 + 20 * t), round(70 + 80 * t), round(150 + 20 * t), 255)
    for cx, cy, r in ((60, 30, 16), (110, 24, 12), (150, 34, 9)):
        if disc(cx, cy, r)(x, y) or triangle((cx - r * 0.6, cy + r * 0.6), (cx - r * 1.2, cy + r * 1.3),
                                             (cx, cy + r * 0.9))(x, y):
            return (245, 245, 240, 255)
    if disc(380, 31, 8)(x, y):
        return (40, 60, 110, 255)
    if either(rect(360, 18, 400, 44), triangle((396, 31), (420, 18), (420, 44)))(x, y):
        return (245, 245, 240, 255)
    return background


def main():
    for name, picture in ICONS.items():
        write_png(HERE / f"{name}.png", 16, 16, picture)
    write_png(HERE / "Banner.png", 468, 60, banner)


if __name__ == "__main__":
    main()
