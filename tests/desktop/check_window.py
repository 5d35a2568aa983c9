#!/usr/bin/env python3
"""Runs an installed velmora on the X display that xvfb-run provides, with a
scratch home, and checks that its window opens and lists the sample history;
then stops it by its process id.

    check_window.py (--binary VELMORA | --deb PACKAGE) SCHEMAS [--screenshot OUT.png]

With --deb, the package is unpacked into a scratch root first and the
velmora inside it is run. --screenshot keeps the window's picture.
"""
import argparse
import ctypes
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pngfile
import sample_history

TITLE = "Velmora - Double click the list to save to history.txt"
START_TIMEOUT = 30.0


class X11:
    """Just enough of libX11 to find a top-level window by its name
    (ImageMagick's import, given a name it cannot find, waits for a click)."""

    def __init__(self):
        self.lib = ctypes.CDLL("libX11.so.6")
        lib = self.lib
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        lib.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        lib.XFree.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = lib.XOpenDisplay(None)
        if not self.display:
            sys.exit("cannot open the X display %r" % os.environ.get("DISPLAY"))

    def close(self):
        self.lib.XCloseDisplay(self.display)

    def find(self, title):
        """The id of a window named title, or None."""
        pending = [self.lib.XDefaultRootWindow(self.display)]
        while pending:
            window = pending.pop()
            name = ctypes.c_char_p()
            if self.lib.XFetchName(self.display, window, ctypes.byref(name)) and name.value is not None:
                found = name.value.decode("utf-8", "replace") == title
                self.lib.XFree(name)
                if found:
                    return window
            root, parent = ctypes.c_ulong(), ctypes.c_ulong()
            children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
            if self.lib.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
                pending.extend(children[i] for i in range(count.value))
                if children:
                    self.lib.XFree(children)
        return None


def files_below(folder):
    """Every file below folder with a digest of its bytes."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return found


def dark_pixels_in_list(shot):
    """Pixels of text in the list's body: below the header row, inside the
    frame, above the scroll bar."""
    width, height, rows = pngfile.read_rgba(shot)
    count = 0
    for y in range(40, height - 40):
        for x in range(20, width - 20):
            r, g, b, _ = rows[y][x]
            if r + g + b < 3 * 100:
                count += 1
    return width, height, count


def show_window(binary, scratch, with_history, schemas, shot):
    """Starts velmora, waits for its window and takes its picture. Returns
    (width, height, dark pixels in the list)."""
    home, tmp, cwd, runtime = (os.path.join(scratch, d) for d in ("home", "tmp", "cwd", "runtime"))
    for d in (home, tmp, cwd, runtime):
        os.makedirs(d, mode=0o700)
    if with_history:
        sample_history.make_home(home, schemas)
    before = files_below(home)
    env = {k: v for k, v in os.environ.items() if k not in ("XDG_CONFIG_HOME", "CHROME_CONFIG_HOME", "XDG_DATA_HOME")}
    env.update(HOME=home, TMPDIR=tmp, TZ="UTC", QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime)
    log = open(os.path.join(scratch, "velmora.log"), "w+")
    proc = subprocess.Popen([binary], cwd=cwd, env=env, stdout=log, stderr=subprocess.STDOUT)
    x11 = X11()
    try:
        deadline = time.monotonic() + START_TIMEOUT
        while (window := x11.find(TITLE)) is None:
            if proc.poll() is not None:
                log.seek(0)
                sys.exit("velmora exited with status %d before its window opened:\n%s" % (proc.returncode, log.read()))
            if time.monotonic() > deadline:
                sys.exit("no window named %r within %.0f s" % (TITLE, START_TIMEOUT))
            time.sleep(0.2)
        # The window exists; give it a moment to paint its rows.
        time.sleep(1.5)
        subprocess.run(["import", "-window", hex(window), "PNG24:" + shot], check=True)
        if proc.poll() is not None:
            sys.exit("velmora exited with status %d while its window was up" % proc.returncode)
    finally:
        if proc.poll() is None:
            proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        log.close()
        x11.close()
    if files_below(home) != before:
        sys.exit("the browsers' files changed while velmora ran")
    if os.listdir(cwd):
        sys.exit("velmora wrote %s without a double-click" % os.listdir(cwd))
    leftovers = os.listdir(tmp)
    if leftovers:
        sys.exit("velmora left %s in TMPDIR" % leftovers)
    return dark_pixels_in_list(shot)


def main():
    parser = argparse.ArgumentParser()
    which = parser.add_mutually_exclusive_group(required=True)
    which.add_argument("--binary")
    which.add_argument("--deb")
    parser.add_argument("schemas")
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    if "DISPLAY" not in os.environ:
        sys.exit("no DISPLAY: run this under xvfb-run")

    with tempfile.TemporaryDirectory() as scratch:
        binary = args.binary
        if args.deb:
            root = os.path.join(scratch, "root")
            subprocess.run(["dpkg-deb", "-x", args.deb, root], check=True)
            binary = os.path.join(root, "usr", "bin", "velmora")
        empty = os.path.join(scratch, "empty")
        sample = os.path.join(scratch, "sample")
        _, _, dark_empty = show_window(binary, empty, False, args.schemas, os.path.join(scratch, "empty.png"))
        shot = os.path.join(scratch, "sample.png")
        width, height, dark_sample = show_window(binary, sample, True, args.schemas, shot)
        print("window %dx%d; text pixels in the list: %d with the sample history, %d without"
              % (width, height, dark_sample, dark_empty))
        if width < 300 or height < 200:
            sys.exit("the window is too small to hold the list")
        # Seven rows of text darken far more of the list than an empty one.
        if dark_sample < dark_empty + 500:
            sys.exit("the sample history does not show in the list")
        if args.screenshot:
            shutil.copyfile(shot, args.screenshot)
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
