#!/usr/bin/env python3
"""Draws the bundled sample pictures: two small JPEG photos-to-be (from
generated PPM images through cjpeg) and two EMF drawings written record by
record. Run from the repository root; writes samples/pictures/source/."""
import os
import struct
import subprocess
import sys

OUT = "samples/pictures/source"


def ppm(width, height, pixel):
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            rows += bytes(pixel(x, y))
    return b"P6 %d %d 255\n" % (width, height) + bytes(rows)


def sunrise(x, y):
    sky = max(0, 200 - 3 * y)
    sun = (x - 40) ** 2 + (y - 30) ** 2 < 120
    return (255, 220, 60) if sun else (min(255, 120 + sky), 80 + sky // 2, 160 - min(160, y * 2))


def waves(x, y):
    band = (y + (x // 6) % 4) // 5 % 2
    return (20, 60 + 80 * band, 140 + 60 * band)


def jpeg(name, width, height, pixel):
    result = subprocess.run(["cjpeg", "-quality", "85"], input=ppm(width, height, pixel),
                            capture_output=True, check=True)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(result.stdout)


def record(kind, payload):
    return struct.pack("<II", kind, 8 + len(payload)) + payload


def emf(name, shapes, width=200, height=120):
    body = b""
    handle = 1
    for shape, colour, box in shapes:
        body += record(39, struct.pack("<IIII", handle, 0, colour, 0))  # EMR_CREATEBRUSHINDIRECT
        body += record(37, struct.pack("<I", handle))                    # EMR_SELECTOBJECT
        body += record(shape, struct.pack("<iiii", *box))                # EMR_RECTANGLE / EMR_ELLIPSE
        handle += 1
    body += record(14, struct.pack("<III", 0, 16, 20))                  # EMR_EOF
    count = 2 + 3 * len(shapes)
    total = 88 + len(body)
    header = struct.pack("<II4i4iIIIIHHIII2i2i", 1, 88, 0, 0, width - 1, height - 1,
                         0, 0, width * 2646 // 100, height * 2646 // 100,
                         0x464D4520, 0x10000, total, count, handle, 0, 0, 0, 0,
                         1024, 768, 270, 203)
    assert len(header) == 88
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(header + body)


RECTANGLE, ELLIPSE = 43, 42


def main():
    os.makedirs(OUT, exist_ok=True)
    jpeg("sunrise.jpg", 80, 60, sunrise)
    jpeg("waves.jpg", 64, 48, waves)
    emf("lantern.emf", [(RECTANGLE, 0x0030A0E0, (20, 10, 180, 110)),
                        (ELLIPSE, 0x0000D0FF, (60, 25, 140, 95))])
    emf("flag.emf", [(RECTANGLE, 0x00FFFFFF, (0, 0, 199, 119)),
                     (ELLIPSE, 0x002000BC, (70, 30, 130, 90))])
    return 0


if __name__ == "__main__":
    sys.exit(main())
