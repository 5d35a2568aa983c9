#!/usr/bin/env python3
"""Without a display: velmora alone ends with status 1 and one line on
standard error that says why; with --help or --version it prints the usage
or the version block's version and ends with status 0; it writes no file;
with its output to a closed pipe it is not ended by SIGPIPE, and ends with
status 1: its line is lost, or its answer could not be written.

    check_no_display.py VELMORA DESKTOP_FACTS
"""
import os
import subprocess
import sys
import tempfile

binary, facts = sys.argv[1:3]
version = subprocess.run([facts, "version"], capture_output=True, text=True, check=True).stdout.strip()


def usage_says_what_matters(out):
    return all(words in out for words in (
        "Usage: velmora", "Firefox and Chromium families", "GNOME Web", "Falkon", "qutebrowser", "Konqueror",
        "man velmora", "history.txt in the current directory"))


# arguments, status, one line on stderr?, what stdout must be
CASES = [
    ([], 1, True, lambda out: out == ""),
    (["--help"], 0, False, usage_says_what_matters),
    (["--version"], 0, False, lambda out: out == "velmora %s\n" % version),
    # Other arguments are ignored, and the first informational option counts.
    (["--verbose", "--version", "--help"], 0, False, lambda out: out == "velmora %s\n" % version),
    (["history.txt"], 1, True, lambda out: out == ""),
]

failed = []
for arguments, status, complains, stdout_ok in CASES:
    with tempfile.TemporaryDirectory() as scratch:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=scratch, TMPDIR=scratch, XDG_RUNTIME_DIR=scratch)
        result = subprocess.run([binary] + arguments, cwd=scratch, env=env, capture_output=True, text=True,
                                timeout=30)
        print("velmora %s: status %d, stdout %r, stderr %r"
              % (" ".join(arguments), result.returncode, result.stdout, result.stderr))
        lines = result.stderr.splitlines()
        if result.returncode != status:
            failed.append("%s: expected status %d" % (arguments, status))
        if complains and (len(lines) != 1 or not lines[0].strip()):
            failed.append("%s: expected one line on standard error" % arguments)
        if not complains and result.stderr:
            failed.append("%s: expected nothing on standard error" % arguments)
        if not stdout_ok(result.stdout):
            failed.append("%s: unexpected standard output" % arguments)
        if os.listdir(scratch):
            failed.append("%s: wrote %s" % (arguments, os.listdir(scratch)))
        # The same with both outputs a pipe whose reader has gone (velmora
        # 2>&1 | head -0, a closed log): the lost lines must not end it with
        # SIGPIPE (status -13 here). It ends as it would, except that an
        # answer it could not write is a failure.
        reader, writer = os.pipe()
        os.close(reader)
        closed = subprocess.run([binary] + arguments, cwd=scratch, env=env, stdout=writer, stderr=writer,
                                timeout=30)
        os.close(writer)
        if closed.returncode != 1:
            failed.append("%s: status %d with its output to a closed pipe, expected 1"
                          % (arguments, closed.returncode))
if failed:
    sys.exit("FAILED:\n" + "\n".join(failed))
