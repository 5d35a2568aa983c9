#!/usr/bin/env python3
"""Without a display, velmora ends with status 1 and one line on standard
error that says why, and writes nothing.

    check_no_display.py VELMORA
"""
import os
import subprocess
import sys
import tempfile

binary = sys.argv[1]
with tempfile.TemporaryDirectory() as scratch:
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(HOME=scratch, TMPDIR=scratch, XDG_RUNTIME_DIR=scratch)
    result = subprocess.run([binary], cwd=scratch, env=env, capture_output=True, text=True, timeout=30)
    lines = result.stderr.splitlines()
    print("status %d, stderr: %r" % (result.returncode, result.stderr))
    if result.returncode != 1:
        sys.exit("expected status 1")
    if len(lines) != 1 or not lines[0].strip():
        sys.exit("expected one line on standard error")
    if result.stdout:
        sys.exit("expected nothing on standard output")
    if os.path.exists(os.path.join(scratch, "history.txt")):
        sys.exit("history.txt was written")
