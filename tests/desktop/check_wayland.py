#!/usr/bin/env python3
"""An installed velmora on Wayland: under weston's headless backend, in a
scratch desktop session, its window's app id is the name of its desktop
entry, by which the compositor and the dock find its name and icon. Weston
logs the protocol requests it receives, set_app_id among them.

    check_wayland.py PREFIX APP_ID
"""
import os
import re
import subprocess
import sys

from desktop_session import TITLE, Failure, Session, run_check, stop, wait_for

SOCKET = "wayland-velmora-test"


def requests(log_path):
    """The requests weston received, as (client, object, request, arguments).
    Weston 10 logs `client 0x... rq xdg_toplevel@15.set_title("...")`; later
    releases name the client's process too: `client 0x... (PID n) rq ...`."""
    with open(log_path, encoding="utf-8", errors="replace") as f:
        return re.findall(r"client (\S+)(?: \(PID \d+\))? rq (\S+)\.(\w+)\((.*)\)\s*$", f.read(), re.MULTILINE)


def toplevel_string(received, request, toplevel):
    """The string argument of the last request of that name to toplevel."""
    found = [args for _, target, name, args in received if target == toplevel and name == request]
    return found[-1].strip('"') if found else None


def velmora_toplevel(received):
    """The xdg_toplevel that was given velmora's title, once it has an app id."""
    for _, target, name, args in received:
        if name == "set_title" and args == '"%s"' % TITLE and toplevel_string(received, "set_app_id", target):
            return target
    return None


def check(prefix, app_id, scratch):
    session = Session(scratch)
    weston = velmora = None
    log_path = os.path.join(scratch, "weston.log")
    try:
        session.start_bus()
        weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=" + SOCKET, "--idle-time=0",
                                   "--logger-scopes=log,proto", "--log=" + log_path], env=session.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("weston's socket", lambda: os.path.exists(os.path.join(session.runtime, SOCKET)), 20)
        velmora = session.start(os.path.join(prefix, "bin", "velmora"), QT_QPA_PLATFORM="wayland",
                                WAYLAND_DISPLAY=SOCKET, XDG_DATA_DIRS=os.path.join(prefix, "share") + ":/usr/share")

        def toplevel():
            if velmora.poll() is not None:
                raise Failure("velmora ended with status %d:\n%s" % (velmora.returncode, session.output()))
            if weston.poll() is not None:
                raise Failure("weston ended with status %d" % weston.returncode)
            return velmora_toplevel(requests(log_path))
        window = wait_for("velmora's window on weston", toplevel)
        shown = toplevel_string(requests(log_path), "set_app_id", window)
    finally:
        for proc in (velmora, weston):
            if proc is not None:
                stop(proc)
        session.close()
    session.check_untouched()
    entry = os.path.join(prefix, "share", "applications", app_id + ".desktop")
    print("the window's app id: %r; the desktop entry: %s" % (shown, entry))
    if not os.path.isfile(entry) or shown + ".desktop" != os.path.basename(entry):
        raise Failure("the app id %r does not name the desktop entry %s" % (shown, entry))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    run_check(check, sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    main()
