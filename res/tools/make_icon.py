#!/usr/bin/env python3
"""Draws Velmora's icon, a clock face with a counter-clockwise arrow (history),
and writes it as a 16-colour .ico holding a 32x32 and a 16x16 image.

    python3 res/tools/make_icon.py res/velmora.ico

The same drawing, rendered at any size, gives the larger icons that the
desktop installation uses (see --png).
"""
import math
import struct
import sys

# The standard 16-colour palette (index: (r, g, b)).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_BLUE, GREY, RED, BLUE, WHITE, YELLOW = 0, 4, 8, 9, 12, 15, 11
TRANSPARENT = None


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def colour_at(u, v):
    """The colour at (u, v) in a unit square (0..1, y down), or TRANSPARENT."""
    cx, cy = 0.5, 0.5
    r = math.hypot(u - cx, v - cy)
    angle = math.degrees(math.atan2(v - cy, u - cx))  # 0 = east, 90 = south
    # The arrow: a yellow arc outside the face from the top round to the left,
    # its head at the left pointing down: time running backwards.
    if 0.41 <= r <= 0.49 and -170 <= angle <= -95:
        return YELLOW
    if 0.44 <= v <= 0.64 and abs(u - 0.06) <= (0.64 - v) * 0.5:
        return YELLOW
    if r > 0.40:
        return TRANSPARENT
    if r > 0.33:
        return DARK_BLUE
    # Hands: the minute hand to 12, the hour hand to 10.
    hand = 0.045
    if segment_distance(u, v, cx, cy, cx, cy - 0.27) <= hand:
        return BLACK
    hx = cx + 0.19 * math.cos(math.radians(-150))
    hy = cy + 0.19 * math.sin(math.radians(-150))
    if segment_distance(u, v, cx, cy, hx, hy) <= hand * 1.2:
        return BLACK
    if r < 0.06:
        return RED
    # Hour marks at 12, 3, 6 and 9.
    for k in range(4):
        a = math.radians(k * 90)
        mx, my = cx + 0.285 * math.cos(a), cy + 0.285 * math.sin(a)
        if math.hypot(u - mx, v - my) < 0.03:
            return BLUE
    return WHITE


def render(size):
    """Rows top-down of palette indices or TRANSPARENT, one sample per pixel
    centre (the image is small enough that this stays crisp)."""
    return [[colour_at((x + 0.5) / size, (y + 0.5) / size) for x in range(size)] for y in range(size)]


def ico_image(size):
    rows = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor, mask = b"", b""
    for row in reversed(rows):  # bitmaps are stored bottom-up
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, c in enumerate(row):
            index = 0 if c is TRANSPARENT else c
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if c is TRANSPARENT:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += bytes(line)
        mask += bytes(bits)
    return header + palette + xor + mask


def write_ico(path):
    images = [(32, ico_image(32)), (16, ico_image(16))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(path, "wb") as f:
        f.write(out)


def write_png(path, size):
    """An RGBA PNG of the drawing at any size, 4x4 supersampled."""
    import zlib
    ss = 4
    raw = b""
    for y in range(size):
        raw += b"\0"
        for x in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(ss):
                for sx in range(ss):
                    c = colour_at((x + (sx + 0.5) / ss) / size, (y + (sy + 0.5) / ss) / size)
                    if c is not TRANSPARENT:
                        r, g, b = PALETTE[c]
                        acc[0] += r
                        acc[1] += g
                        acc[2] += b
                        acc[3] += 255
            n = ss * ss
            alpha = acc[3] // n
            if alpha:
                k = acc[3] // 255
                raw += bytes([acc[0] // k, acc[1] // k, acc[2] // k, alpha])
            else:
                raw += b"\0\0\0\0"

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--png":
        write_png(sys.argv[2], int(sys.argv[3]))
    elif len(sys.argv) == 2:
        write_ico(sys.argv[1])
    else:
        sys.exit("usage: make_icon.py OUT.ico | make_icon.py --png OUT.png SIZE")
