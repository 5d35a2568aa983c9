#!/usr/bin/env python3
"""The README's picture of the window is the one the installed program shows
now: desktop.window_from_install takes a picture of the sample's window,
framed by Metacity, and this compares it with the README's, pixel by pixel.

    check_screenshot.py check NEW.png README.png
    check_screenshot.py update NEW.png README.png   (scripts/update-screenshot.sh)

The README's picture names what drew it (the versions of Qt, the fonts and
the window manager) in a text chunk. Another set of them draws other
pixels, so on such a machine the pictures are not compared: the check says
so and is skipped (exit status 77)."""
import struct
import subprocess
import sys
import zlib

import pngfile

KEY = b"Rendered-with"
RENDERERS = ["libqt6gui6", "libqt6widgets6", "fonts-dejavu-core", "metacity"]
SKIPPED = 77


def renderers():
    """What draws the window here, as 'package version' lines."""
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Version}\\n"] + RENDERERS,
                            capture_output=True, text=True)
    return result.stdout.strip()


def rendered_with(path):
    with open(path, "rb") as f:
        for kind, body in pngfile.chunks(f.read()):
            if kind == b"tEXt" and body.startswith(KEY + b"\0"):
                return body[len(KEY) + 1:].decode("latin-1")
    return None


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def update(new, readme):
    with open(new, "rb") as f:
        data = f.read()
    pngfile.header(data)  # IHDR comes first, and the text chunk follows it
    end_of_header = len(pngfile.SIGNATURE) + 12 + 13
    text = chunk(b"tEXt", KEY + b"\0" + renderers().encode("latin-1"))
    with open(readme, "wb") as f:
        f.write(data[:end_of_header] + text + data[end_of_header:])
    print("%s is now the picture of %s, drawn with:\n%s" % (readme, new, renderers()))


def check(new, readme):
    made_with, here = rendered_with(readme), renderers()
    if made_with != here:
        print("not compared: %s was drawn with\n%s\nand this machine draws with\n%s" % (readme, made_with, here))
        return SKIPPED
    if pngfile.read_rgba(new) != pngfile.read_rgba(readme):
        print("%s is not what the window shows now (%s): run scripts/update-screenshot.sh" % (readme, new))
        return 1
    print("%s is the window as it is drawn now" % readme)
    return 0


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("check", "update"):
        sys.exit(__doc__)
    if sys.argv[1] == "update":
        update(sys.argv[2], sys.argv[3])
    else:
        sys.exit(check(sys.argv[2], sys.argv[3]))


if __name__ == "__main__":
    main()
