#!/usr/bin/env python3
"""Draws the icon library of the video overlays: one folder per category, one icon file (.icns) per icon,
each with pictures of 16, 32, 48 and 128 pixels. The pictures are drawn as in ../images (shapes tested per
pixel) and joined into icon files by png2icns (icnsutils)."""
import math
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "images"))
from importlib import import_module  # noqa: E402

shapes = import_module("make-preference-images")
disc, rect, ring, triangle, write_png = shapes.disc, shapes.rect, shapes.ring, shapes.triangle, shapes.write_png


def heart(x, y):
    return disc(11, 12, 6)(x, y) or disc(21, 12, 6)(x, y) or triangle((5.3, 14), (26.7, 14), (16, 27))(x, y)


def star(x, y):
    points = [(16 + (12 if i % 2 == 0 else 5) * math.sin(math.pi * i / 5),
               17 - (12 if i % 2 == 0 else 5) * math.cos(math.pi * i / 5)) for i in range(10)]
    return any(triangle((16, 17), points[i], points[(i + 1) % 10])(x, y) for i in range(10))


# On a 32 by 32 grid: category, name, colour and the shapes drawn in it (white marks are cut out).
ICONS = {
    ("Shapes", "Heart"): ((220, 40, 60), [heart], []),
    ("Shapes", "Star"): ((250, 200, 30), [star], []),
    ("Shapes", "Diamond"): ((60, 150, 230), [triangle((16, 3), (28, 16), (4, 16)), triangle((4, 16), (28, 16), (16, 29))], []),
    ("Faces", "Smile"): ((250, 210, 40), [disc(16, 16, 13)],
                         [disc(11, 12, 2), disc(21, 12, 2), ring(16, 16, 7, 9, 200, 340)]),
    ("Faces", "Wink"): ((250, 170, 40), [disc(16, 16, 13)],
                        [disc(11, 12, 2), rect(18, 11.5, 24, 13), ring(16, 16, 7, 9, 200, 340)]),
}


def picture(colour, filled, cut, side):
    scale = 32 / side

    def pixel(x, y):
        x, y = x * scale, y * scale
        if any(shape(x, y) for shape in cut):
            return (255, 255, 255, 255)
        if any(shape(x, y) for shape in filled):
            return colour + (255,)
        return (0, 0, 0, 0)
    return pixel


def main():
    with tempfile.TemporaryDirectory() as work:
        for (category, name), (colour, filled, cut) in ICONS.items():
            pngs = []
            for side in (16, 32, 48, 128):
                png = pathlib.Path(work) / f"{name}{side}.png"
                write_png(png, side, side, picture(colour, filled, cut, side))
                pngs.append(str(png))
            (HERE / category).mkdir(exist_ok=True)
            subprocess.run(["png2icns", str(HERE / category / f"{name}.icns")] + pngs, check=True,
                           stdout=subprocess.DEVNULL)


if __name__ == "__main__":
    main()
