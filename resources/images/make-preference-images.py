#!/usr/bin/env python3
"""Draws the preference panes' icons, the two network-status lights and the built-in away picture as PNG
files beside this script. Plain Python, no imaging library: shapes are tested per pixel, four by four
samples a pixel for smooth edges."""
import math
import pathlib
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            samples = [pixel(x + (i + 0.5) / 4, y + (j + 0.5) / 4) for i in range(4) for j in range(4)]
            alpha = sum(s[3] for s in samples)
            if alpha == 0:
                rows += bytes(4)
                continue
            colour = [round(sum(s[k] * s[3] for s in samples) / alpha) for k in range(3)]
            rows += bytes(colour + [round(alpha / len(samples))])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9))
                     + chunk(b"IEND", b""))


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def triangle(a, b, c):
    def inside(x, y):
        def side(p, q):
            return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
        s = [side(a, b), side(b, c), side(c, a)]
        return all(v >= 0 for v in s) or all(v <= 0 for v in s)
    return inside


def ring(cx, cy, r0, r1, start=0.0, end=360.0):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return r0 <= d <= r1 and (start <= angle <= end or start <= angle + 360 <= end)
    return inside


def icon(background, shapes):
    base = disc(16, 16, 15)

    def pixel(x, y):
        if not base(x, y):
            return (0, 0, 0, 0)
        if any(shape(x, y) for shape in shapes):
            return (255, 255, 255, 255)
        return background + (255,)
    return pixel


ICONS = {
    "GeneralPrefsPanel": ((88, 98, 120), [ring(16, 16, 5, 8.5)] +
                          [rect(15 - 0, 4, 17, 9), rect(15, 23, 17, 28), rect(4, 15, 9, 17), rect(23, 15, 28, 17)]),
    "MessagingPrefsPanel": ((40, 110, 210), [rect(8, 9, 24, 20), triangle((11, 20), (17, 20), (10, 25))]),
    "VideoChatPrefsPanel": ((40, 150, 80), [rect(7, 11, 19, 21), triangle((19, 16), (25, 11), (25, 21))]),
    "SoundsPrefsPanel": ((225, 130, 30), [rect(7, 13, 11, 19), triangle((10, 16), (17, 8), (17, 24)),
                                          ring(17, 16, 6, 7.5, -50, 50), ring(17, 16, 9.5, 11, -50, 50)]),
    "RefuseListPrefsPanel": ((200, 45, 45), [rect(8, 14, 24, 18)]),
    "VideoPrefsPanel": ((110, 70, 160), [rect(6, 11, 20, 22), triangle((20, 16.5), (26, 12), (26, 21)),
                                         ring(11, 8, 2, 3.2), ring(16.5, 8, 2, 3.2)]),
    "AudioPrefsPanel": ((190, 60, 110), [rect(13.5, 6, 18.5, 17), disc(16, 7, 2.5), disc(16, 16.5, 2.5),
                                         ring(16, 15, 6, 7.5, 180, 360), rect(15.2, 21, 16.8, 25), rect(12, 24.5, 20, 26)]),
    "OverlaysPrefsPanel": ((60, 120, 120), [rect(6, 8, 26, 9.5), rect(6, 22.5, 26, 24),
                                            rect(6, 8, 7.5, 24), rect(24.5, 8, 26, 24), rect(9, 18, 23, 21),
                                            disc(11, 12.5, 2)]),
    "NetworkingPrefsPanel": ((30, 140, 150), [ring(16, 16, 9, 10.5), rect(15.2, 6, 16.8, 26), rect(6, 15.2, 26, 16.8),
                                              ring(16, 5, 10.5, 11.7, 220, 320), ring(16, 27, 10.5, 11.7, 40, 140)]),
}



# The away picture: a night sky with a crescent moon.
def away(x, y):
    moon = disc(160, 110, 60)(x, y) and not disc(185, 95, 55)(x, y)
    if moon:
        return (250, 240, 190, 255)
    t = y / 240
    return (round(20 + 40 * t), round(30 + 50 * t), round(80 + 90 * t), 255)


def main():
    for name, (colour, shapes) in ICONS.items():
        write_png(HERE / f"{name}.png", 32, 32, icon(colour, shapes))
    for name, colour in {"NetworkStatusOnline": (50, 180, 70), "NetworkStatusOffline": (210, 50, 50)}.items():
        light = disc(8, 8, 7)
        write_png(HERE / f"{name}.png", 16, 16,
                  lambda x, y, c=colour: c + (255,) if light(x, y) else (0, 0, 0, 0))
    write_png(HERE / "AwayMessage.png", 320, 240, away)


if __name__ == "__main__":
    main()
