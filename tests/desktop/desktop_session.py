"""A user's desktop session for velmora under test, in a scratch folder: a
home (with the sample history, if asked), TMPDIR, a working directory, an
XDG_RUNTIME_DIR, and a session bus of its own, as a desktop has one. Nothing
of the session reaches the real home, and every process it starts is
stopped by its process id."""
import hashlib
import os
import subprocess
import sys
import tempfile
import time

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


def run_check(check, *args):
    """Calls check(*args, scratch) with a scratch folder that is removed
    afterwards; a Failure ends the script with its message."""
    with tempfile.TemporaryDirectory() as scratch:
        try:
            check(*args, scratch)
        except Failure as failure:
            sys.exit("FAILED: %s" % failure)


def files_below(folder):
    """Every file below folder with a digest of its bytes."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return found


def stop(proc):
    """Ends a process this session started, by its id, if it still runs."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Session:
    def __init__(self, scratch, schemas=None, filler=0):
        self.scratch = scratch
        self.home, self.tmp, self.cwd, self.runtime = (os.path.join(scratch, d)
                                                       for d in ("home", "tmp", "cwd", "runtime"))
        for d in (self.home, self.tmp, self.cwd, self.runtime):
            os.makedirs(d, mode=0o700)
        if schemas:
            sample_history.make_home(self.home, schemas, filler)
        self.home_files = files_below(self.home)
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith("XDG_") and k not in ("CHROME_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS")}
        self.env.update(HOME=self.home, TMPDIR=self.tmp, TZ="UTC", XDG_RUNTIME_DIR=self.runtime)
        self.bus = None
        self.log = None

    def start_bus(self):
        """The session bus; services it starts (the accessibility bus among
        them) live in this session too."""
        address = "unix:path=" + os.path.join(self.runtime, "bus")
        # The services keep their settings (dconf's) in a home of their own:
        # the check of the home then sees what velmora did and nothing else.
        services_home = os.path.join(self.scratch, "services-home")
        os.makedirs(services_home, mode=0o700)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nosyslog", "--address=" + address],
                                    env=dict(self.env, HOME=services_home), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        wait_for("the session bus", lambda: os.path.exists(os.path.join(self.runtime, "bus")), 10)

    def start(self, binary, **env):
        """Starts velmora in the session's working directory, its output
        kept in a log."""
        self.log = open(os.path.join(self.scratch, "velmora.log"), "w+")
        return subprocess.Popen([binary], cwd=self.cwd, env=dict(self.env, **env), stdout=self.log,
                                stderr=subprocess.STDOUT)

    def output(self):
        self.log.seek(0)
        return self.log.read()

    def check_home_untouched(self):
        """The home as it was: velmora writes only history.txt, in its
        working directory."""
        now = files_below(self.home)
        if now != self.home_files:
            changed = sorted(set(now.items()) ^ set(self.home_files.items()))
            raise Failure("files in the home changed while velmora ran: %s" % sorted({p for p, _ in changed}))

    def check_untouched(self):
        """The home as it was, and no copy left in TMPDIR."""
        self.check_home_untouched()
        if os.listdir(self.tmp):
            raise Failure("velmora left %s in TMPDIR" % os.listdir(self.tmp))

    def close(self):
        if self.bus is not None:
            stop(self.bus)
        if self.log is not None:
            self.log.close()
