#!/usr/bin/env python3
"""Sets up what the desktop tests look at, fresh each run:

    stage.py install BUILD_DIR PREFIX   cmake --install into a scratch prefix
    stage.py package BUILD_DIR OUT_DIR  cpack's Debian package in OUT_DIR
"""
import glob
import os
import shutil
import subprocess
import sys


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("install", "package"):
        sys.exit(__doc__)
    what, build, out = sys.argv[1:]
    fresh(out)
    if what == "install":
        subprocess.run([os.environ.get("CMAKE", "cmake"), "--install", build, "--prefix", out], check=True, stdout=subprocess.DEVNULL)
    else:
        subprocess.run([os.environ.get("CPACK", "cpack"), "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out],
                       check=True)
        debs = glob.glob(os.path.join(out, "velmora_*.deb"))
        if len(debs) != 1:
            sys.exit("expected one velmora_*.deb in %s, found %s" % (out, debs))
        print(debs[0])


if __name__ == "__main__":
    main()
