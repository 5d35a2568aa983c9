#!/usr/bin/env python3
"""The scalable icon is the same drawing as the bitmap icons: Chromium
renders the SVG at 256 pixels, make_icon.py draws the bitmap at 256 pixels,
and each pixel of the one has the colour of the other at or next to the
same place.

    check_svg.py CHROMIUM ICON.svg MAKE_ICON.py
"""
import os
import subprocess
import sys
import tempfile

import pngfile

SIZE = 256
chromium, svg, make_icon = sys.argv[1:4]


def on_white(pixel):
    r, g, b, a = pixel
    return tuple((c * a + 255 * (255 - a)) // 255 for c in (r, g, b))


def render_svg(scratch, out):
    # Offline: every name but 127.0.0.1 resolves to nothing, no proxy reaches out.
    env = dict(os.environ, HOME=scratch, XDG_CONFIG_HOME=os.path.join(scratch, "config"),
               XDG_CACHE_HOME=os.path.join(scratch, "cache"))
    command = [chromium, "--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--password-store=basic", "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
               "--proxy-server=http://127.0.0.1:9", "--hide-scrollbars",
               "--user-data-dir=" + os.path.join(scratch, "profile"),
               "--window-size=%d,%d" % (SIZE, SIZE), "--screenshot=" + out, "file://" + os.path.abspath(svg)]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    subprocess.run(command, env=env, check=True, timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    with tempfile.TemporaryDirectory() as scratch:
        rendered, drawn = os.path.join(scratch, "svg.png"), os.path.join(scratch, "drawn.png")
        render_svg(scratch, rendered)
        subprocess.run([sys.executable, make_icon, "--png", drawn, str(SIZE)], check=True)
        w, h, svg_rows = pngfile.read_rgba(rendered)
        _, _, drawn_rows = pngfile.read_rgba(drawn)
    if (w, h) != (SIZE, SIZE):
        sys.exit("Chromium's picture is %dx%d" % (w, h))
    off = 0
    for y in range(SIZE):
        for x in range(SIZE):
            seen = on_white(svg_rows[y][x])
            nearest = min(sum(abs(a - b) for a, b in zip(seen, on_white(drawn_rows[j][i])))
                          for j in range(max(0, y - 1), min(SIZE, y + 2))
                          for i in range(max(0, x - 1), min(SIZE, x + 2)))
            off += nearest > 3 * 48
    share = off / (SIZE * SIZE)
    print("%d of %d pixels differ (%.2f %%)" % (off, SIZE * SIZE, 100 * share))
    # Smoothing differs along the edges by a few pixels; a changed colour or
    # shape anywhere in the drawing changes dozens.
    if off > 32:
        sys.exit("the SVG icon is not the drawing of make_icon.py")


if __name__ == "__main__":
    main()
