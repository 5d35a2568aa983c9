#!/usr/bin/env python3
"""Runs an installed velmora on the X display that xvfb-run provides, with a
scratch home, as a user would: the window opens and lists the sample
history, a double-click writes history.txt, and the close button ends the
program with status 0. A run with an empty home is the comparison for the
picture. The browsers' files are checked to be untouched.

    check_window.py (--binary VELMORA | --deb PACKAGE) SCHEMAS [--screenshot OUT.png]
                    [--desktop-entry FILE | --app-id ID]

With --deb, the package is unpacked into a scratch root first and the
velmora and desktop entry inside it are used. --screenshot keeps the picture
of the window. The window's WM_CLASS must be the entry's StartupWMClass, by
which a dock shows the launcher's icon for the window.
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
TIMEOUT = 30.0


class Failure(Exception):
    pass


def wait_for(what, predicate, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while not (result := predicate()):
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)
    return result


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class XClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]


class X11:
    """Just enough of libX11 and the XTEST extension to find a window by its
    name, double-click into it and press its close button. (ImageMagick's
    import, given a name it cannot find, waits for a click instead.)"""

    def __init__(self):
        x = self.x = ctypes.CDLL("libX11.so.6")
        self.xtest = ctypes.CDLL("libXtst.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        ulong_p = ctypes.POINTER(ctypes.c_ulong)
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ulong_p, ulong_p,
                                 ctypes.POINTER(ulong_p), ctypes.POINTER(ctypes.c_uint)]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int), ulong_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(XEvent)]
        x.XFlush.argtypes = x.XSync.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XClassHint)]
        self.xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                    ctypes.c_ulong]
        self.xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = x.XOpenDisplay(None)
        if not self.display:
            raise Failure("cannot open the X display %r" % os.environ.get("DISPLAY"))
        self.root = x.XDefaultRootWindow(self.display)

    def close(self):
        self.x.XCloseDisplay(self.display)

    def find(self, title):
        """The id of a window named title, or None."""
        pending = [self.root]
        while pending:
            window = pending.pop()
            name = ctypes.c_char_p()
            if self.x.XFetchName(self.display, window, ctypes.byref(name)) and name.value is not None:
                found = name.value.decode("utf-8", "replace") == title
                self.x.XFree(name)
                if found:
                    return window
            root, parent = ctypes.c_ulong(), ctypes.c_ulong()
            children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
            if self.x.XQueryTree(self.display, window, ctypes.byref(root), ctypes.byref(parent),
                                 ctypes.byref(children), ctypes.byref(count)):
                pending.extend(children[i] for i in range(count.value))
                if children:
                    self.x.XFree(children)
        return None

    def window_class(self, window):
        """The class part of the window's WM_CLASS, by which launchers and
        docks match a window to its desktop entry."""
        hint = XClassHint()
        if not self.x.XGetClassHint(self.display, window, ctypes.byref(hint)):
            return None
        value = ctypes.string_at(hint.res_class).decode() if hint.res_class else None
        for allocated in (hint.res_name, hint.res_class):
            if allocated:
                self.x.XFree(allocated)
        return value

    def double_click(self, window, x, y):
        """A double-click with the left button at (x, y) of window."""
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x.XTranslateCoordinates(self.display, window, self.root, x, y, ctypes.byref(rx), ctypes.byref(ry),
                                     ctypes.byref(child))
        self.xtest.XTestFakeMotionEvent(self.display, -1, rx.value, ry.value, 0)
        for _ in range(2):
            self.xtest.XTestFakeButtonEvent(self.display, 1, 1, 0)
            self.xtest.XTestFakeButtonEvent(self.display, 1, 0, 30)
        self.x.XSync(self.display, 0)

    def press_close_button(self, window):
        """What a window manager sends when the close button is pressed."""
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.x.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.x.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        self.x.XSync(self.display, 0)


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
    count = sum(1 for y in range(40, height - 40) for x in range(20, width - 20) if sum(rows[y][x][:3]) < 3 * 100)
    return width, height, count


def run_session(x11, binary, scratch, schemas, with_history):
    """One run of velmora as a user has it. Returns (picture, the window's
    class, history.txt bytes or None when with_history is false)."""
    home, tmp, cwd, runtime = (os.path.join(scratch, d) for d in ("home", "tmp", "cwd", "runtime"))
    for d in (home, tmp, cwd, runtime):
        os.makedirs(d, mode=0o700)
    if with_history:
        sample_history.make_home(home, schemas)
    before = files_below(home)
    env = {k: v for k, v in os.environ.items() if k not in ("XDG_CONFIG_HOME", "CHROME_CONFIG_HOME", "XDG_DATA_HOME")}
    env.update(HOME=home, TMPDIR=tmp, TZ="UTC", QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime)
    shot = os.path.join(scratch, "window.png")
    exported = os.path.join(cwd, "history.txt")
    with open(os.path.join(scratch, "velmora.log"), "w+") as log:
        proc = subprocess.Popen([binary], cwd=cwd, env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            def window_or_exit():
                if proc.poll() is not None:
                    log.seek(0)
                    raise Failure("velmora exited with status %d before its window opened:\n%s"
                                  % (proc.returncode, log.read()))
                return x11.find(TITLE)
            window = wait_for("a window named %r" % TITLE, window_or_exit)
            window_class = x11.window_class(window)
            time.sleep(1.5)  # let it paint its rows
            subprocess.run(["import", "-window", hex(window), "PNG24:" + shot], check=True)
            if os.listdir(cwd):
                raise Failure("velmora wrote %s before any double-click" % os.listdir(cwd))
            content = None
            if with_history:
                _, height, _ = pngfile.read_rgba(shot)
                x11.double_click(window, 100, height // 2)
                wait_for("history.txt after a double-click", lambda: os.path.exists(exported), 10)
                time.sleep(0.5)  # the export runs to its end in one go
                with open(exported, "rb") as f:
                    content = f.read()
            x11.press_close_button(window)
            wait_for("velmora to end after its close button", lambda: proc.poll() is not None, 10)
            if proc.returncode != 0:
                log.seek(0)
                raise Failure("velmora ended with status %d after its close button:\n%s"
                              % (proc.returncode, log.read()))
        finally:
            if proc.poll() is None:  # a failed check: stop it by its pid
                proc.kill()
                proc.wait()
    if files_below(home) != before:
        raise Failure("the browsers' files changed while velmora ran")
    if os.listdir(tmp):
        raise Failure("velmora left %s in TMPDIR" % os.listdir(tmp))
    return shot, window_class, content


def desktop_entry_value(path, key):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith(key + "="):
                return line.split("=", 1)[1].strip()
    return None


def check(binary, schemas, scratch, screenshot, desktop_entry):
    x11 = X11()
    try:
        empty_shot, _, _ = run_session(x11, binary, os.path.join(scratch, "empty"), schemas, False)
        shot, window_class, exported = run_session(x11, binary, os.path.join(scratch, "sample"), schemas, True)
    finally:
        x11.close()
    _, _, dark_empty = dark_pixels_in_list(empty_shot)
    width, height, dark_sample = dark_pixels_in_list(shot)
    print("window %dx%d; text pixels in the list: %d with the sample history, %d without"
          % (width, height, dark_sample, dark_empty))
    if width < 300 or height < 200:
        raise Failure("the window is too small to hold the list")
    # Seven rows of text darken far more of the list than none.
    if dark_sample < dark_empty + 500:
        raise Failure("the sample history does not show in the list")
    expected = sample_history.expected_export()
    if exported != expected:
        raise Failure("history.txt after the double-click:\n%r\nexpected:\n%r" % (exported, expected))
    if desktop_entry:
        wanted = desktop_entry_value(desktop_entry, "StartupWMClass")
        if window_class != wanted:
            raise Failure("the window's class is %r, the desktop entry's StartupWMClass %r" % (window_class, wanted))
    if screenshot:
        shutil.copyfile(shot, screenshot)


def main():
    parser = argparse.ArgumentParser()
    which = parser.add_mutually_exclusive_group(required=True)
    which.add_argument("--binary")
    which.add_argument("--deb")
    parser.add_argument("schemas")
    parser.add_argument("--screenshot")
    parser.add_argument("--desktop-entry", help="the installed desktop entry, whose StartupWMClass must match")
    parser.add_argument("--app-id", help="with --deb: the application id, which names the package's desktop entry")
    args = parser.parse_args()
    if args.deb and not args.app_id:
        parser.error("--deb needs --app-id")
    if "DISPLAY" not in os.environ:
        sys.exit("no DISPLAY: run this under xvfb-run")
    with tempfile.TemporaryDirectory() as scratch:
        binary = args.binary
        if args.deb:
            root = os.path.join(scratch, "root")
            subprocess.run(["dpkg-deb", "-x", args.deb, root], check=True)
            binary = os.path.join(root, "usr", "bin", "velmora")
        try:
            entry = args.desktop_entry
            if args.deb:
                entry = os.path.join(root, "usr", "share", "applications", args.app_id + ".desktop")
            check(binary, args.schemas, scratch, args.screenshot, entry)
        except Failure as failure:
            sys.exit("FAILED: %s" % failure)


if __name__ == "__main__":
    main()
