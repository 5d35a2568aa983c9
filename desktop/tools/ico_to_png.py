#!/usr/bin/env python3
"""Writes one image of a .ico file as an RGBA PNG, pixel for pixel.

    ico_to_png.py ICON.ico SIZE OUT.png

The image of the given width is decoded from its own bitmap (4 or 8 bits per
pixel with a palette, or 24/32 bits; the AND mask gives transparency), so the
PNG shows exactly what the icon shows at that size.
"""
import struct
import sys
import zlib


def ico_images(data):
    """(width, height, bytes of the image) for each entry of the directory."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon file")
    images = []
    for i in range(count):
        w, h, _colours, _, _planes, _bpp, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append((w or 256, h or 256, data[offset:offset + size]))
    return images


def decode_dib(image, width, height):
    """Rows top-down of (r, g, b, a) from a BITMAPINFOHEADER image."""
    if image[:8] == b"\x89PNG\r\n\x1a\n":
        raise ValueError("PNG-compressed icon images are not handled")
    header_size, w, h2, _planes, bpp, compression, _, _, _, used, _ = struct.unpack_from("<IiiHHIIiiII", image, 0)
    if (w, h2) != (width, 2 * height) or compression != 0:
        raise ValueError("unexpected bitmap header")
    offset = header_size
    palette = []
    if bpp <= 8:
        for k in range(used or (1 << bpp)):
            b, g, r, _ = image[offset + 4 * k:offset + 4 * k + 4]
            palette.append((r, g, b))
        offset += 4 * len(palette)
    xor_stride = ((width * bpp + 31) // 32) * 4
    and_stride = ((width + 31) // 32) * 4
    xor = image[offset:offset + xor_stride * height]
    mask = image[offset + xor_stride * height:offset + (xor_stride + and_stride) * height]
    rows = []
    for y in range(height):
        src = height - 1 - y  # stored bottom-up
        line, bits = xor[src * xor_stride:], mask[src * and_stride:]
        row = []
        for x in range(width):
            if bpp == 4:
                r, g, b = palette[(line[x // 2] >> (4 if x % 2 == 0 else 0)) & 0xF]
                a = 255
            elif bpp == 8:
                r, g, b = palette[line[x]]
                a = 255
            elif bpp in (24, 32):
                step = bpp // 8
                b, g, r = line[x * step:x * step + 3]
                a = line[x * step + 3] if bpp == 32 else 255
            else:
                raise ValueError("unsupported depth %d" % bpp)
            if bits[x // 8] & (0x80 >> (x % 8)):
                r, g, b, a = 0, 0, 0, 0
            row.append((r, g, b, a))
        rows.append(row)
    return rows


def png_bytes(rows):
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: ico_to_png.py ICON.ico SIZE OUT.png")
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    size = int(sys.argv[2])
    for w, h, image in ico_images(data):
        if w == size and h == size:
            with open(sys.argv[3], "wb") as f:
                f.write(png_bytes(decode_dib(image, w, h)))
            return
    sys.exit("%s holds no %dx%d image" % (sys.argv[1], size, size))


if __name__ == "__main__":
    main()
