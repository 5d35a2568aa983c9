#!/usr/bin/env python3
"""Writes a picture of what the X display shows to a PNG file, once a window
has drawn something and stopped changing, cropped to what was drawn.

    screenshot.py OUT.png [TIMEOUT_SECONDS]

For a look at the window on a machine without a desktop, under xvfb-run
(scripts/run.sh --sample). Standard library and libX11 alone, so that it
needs nothing the program's own run does not install."""
import ctypes
import struct
import sys
import time
import zlib


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(-1).value


class Screen:
    def __init__(self):
        x = self.x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XDisplayWidth.argtypes = x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise SystemExit("screenshot.py: cannot open the display")
        self.root = x.XDefaultRootWindow(self.display)
        self.width = x.XDisplayWidth(self.display, 0)
        self.height = x.XDisplayHeight(self.display, 0)

    def grab(self):
        """The screen's pixels as rows of 8-bit RGB."""
        image = self.x.XGetImage(self.display, self.root, 0, 0, self.width, self.height, ALL_PLANES, Z_PIXMAP)
        if not image:
            raise SystemExit("screenshot.py: cannot read the screen")
        im = image.contents
        if im.bits_per_pixel != 32:
            raise SystemExit("screenshot.py: a screen of %d bits per pixel is not supported" % im.bits_per_pixel)
        raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        rows = []
        for y in range(im.height):
            row = raw[y * im.bytes_per_line:y * im.bytes_per_line + 4 * im.width]
            # Little-endian pixels hold blue, green, red and a pad byte.
            rgb = bytearray(3 * im.width)
            rgb[0::3] = row[2::4]
            rgb[1::3] = row[1::4]
            rgb[2::3] = row[0::4]
            rows.append(bytes(rgb))
        self.x.XFree(im.data)
        self.x.XFree(image)
        return rows


def drawn_box(rows):
    """(left, top, right, bottom) around every pixel that is not black, or None."""
    top = bottom = None
    left, right = None, None
    for y, row in enumerate(rows):
        start = len(row) - len(row.lstrip(b"\0"))
        if start == len(row):
            continue
        end = len(row.rstrip(b"\0"))
        top = y if top is None else top
        bottom = y + 1
        left = start // 3 if left is None else min(left, start // 3)
        right = (end + 2) // 3 if right is None else max(right, (end + 2) // 3)
    return None if top is None else (left, top, right, bottom)


def write_png(path, rows, box):
    left, top, right, bottom = box
    width, height = right - left, bottom - top
    raw = b"".join(b"\0" + row[3 * left:3 * right] for row in rows[top:bottom])

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def main():
    if len(sys.argv) not in (2, 3):
        raise SystemExit("usage: screenshot.py OUT.png [TIMEOUT_SECONDS]")
    out = sys.argv[1]
    deadline = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) == 3 else 60)
    screen = Screen()
    previous = None
    while time.monotonic() < deadline:
        rows = screen.grab()
        box = drawn_box(rows)
        # Drawn, and the same as half a second ago: the window is up and filled.
        if box is not None and rows == previous:
            write_png(out, rows, box)
            return
        previous = rows if box is not None else None
        time.sleep(0.5)
    raise SystemExit("screenshot.py: no window was drawn in time")


if __name__ == "__main__":
    main()
