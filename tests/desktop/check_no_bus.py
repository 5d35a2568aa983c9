#!/usr/bin/env python3
"""Runs velmora on the X display that xvfb-run provides, in a scratch
session that has no session bus (DBUS_SESSION_BUS_ADDRESS unset, as in a
terminal over ssh -X or a bare X session), once with an XDG_RUNTIME_DIR
that holds no bus and once with none: the window opens, the close button
ends the program with status 0, no file appears in the home (D-Bus's
autolaunch writes ~/.dbus/session-bus/...), and no process it started
outlives it (an autolaunched dbus-daemon would). This script is the
subreaper of everything velmora starts, so that such a process is its
child once velmora has ended: it is named, stopped by its process id, and
the check fails.

    check_no_bus.py VELMORA
"""
import ctypes
import os
import signal
import sys

import x11
from desktop_session import TITLE, Failure, Session, run_check, stop, wait_for

PR_SET_CHILD_SUBREAPER = 36


def children():
    """The process ids whose parent is this process."""
    mine = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == os.getpid() and fields[0] != "Z":
            mine.append(int(entry))
    return mine


def command_of(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
    except OSError:
        return "?"


def run_once(binary, display, scratch, with_runtime_dir):
    session = Session(scratch)
    if not with_runtime_dir:
        del session.env["XDG_RUNTIME_DIR"]
    try:
        proc = session.start(binary, QT_QPA_PLATFORM="xcb")
        try:
            def window_or_exit():
                if proc.poll() is not None:
                    raise Failure("velmora exited with status %d before its window opened:\n%s"
                                  % (proc.returncode, session.output()))
                return display.find(TITLE)
            window = wait_for("a window named %r" % TITLE, window_or_exit)
            display.press_close_button(window)
            wait_for("velmora to end after its close button", lambda: proc.poll() is not None, 10)
            if proc.returncode != 0:
                raise Failure("velmora ended with status %d:\n%s" % (proc.returncode, session.output()))
        finally:
            stop(proc)
        # Reap what ended meanwhile; what still runs was left by velmora.
        while True:
            try:
                if os.waitpid(-1, os.WNOHANG) == (0, 0):
                    break
            except ChildProcessError:
                break
        left = children()
        for pid in left:
            os.kill(pid, signal.SIGTERM)
        if left:
            raise Failure("velmora left processes running: %s" % ["%d %s" % (p, command_of(p)) for p in left])
        if with_runtime_dir:
            session.check_untouched()
        else:
            # Qt makes its runtime folder in TMPDIR where XDG_RUNTIME_DIR
            # is unset; the home is what D-Bus's autolaunch writes to.
            session.check_home_untouched()
        print("without a session bus (XDG_RUNTIME_DIR %s): no file in the home, no process left"
              % ("without a bus" if with_runtime_dir else "unset"))
    finally:
        session.close()


def check(binary, scratch):
    # Without dbus-launch D-Bus cannot autolaunch a bus, and the check
    # would pass whatever velmora does.
    if not os.path.exists("/usr/bin/dbus-launch"):
        raise Failure("no /usr/bin/dbus-launch, through which D-Bus autolaunches a bus: install dbus-x11")
    if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise Failure("cannot become the subreaper of velmora's processes")
    display = x11.X11()
    try:
        for with_runtime_dir in (True, False):
            run_once(binary, display, os.path.join(scratch, "runtime" if with_runtime_dir else "none"),
                     with_runtime_dir)
    finally:
        display.close()


def main():
    if "DISPLAY" not in os.environ:
        sys.exit("no DISPLAY: run this under xvfb-run")
    run_check(check, sys.argv[1])


if __name__ == "__main__":
    main()
