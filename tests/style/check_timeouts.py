#!/usr/bin/env python3
"""Every test of the suite has a time limit of its own.

    check_timeouts.py CTEST BUILD_DIR

Asks CTest for the tests of BUILD_DIR and their properties (without
running any) and prints each test that has no TIMEOUT: a test without one
that hangs would hold the whole suite. Exits with status 1 if there is one.
"""
import json
import subprocess
import sys


def tests_without_timeout(listing):
    missing = []
    for test in listing["tests"]:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        if not properties.get("TIMEOUT"):
            missing.append(test["name"])
    return missing


def main():
    ctest, build_dir = sys.argv[1:3]
    listing = json.loads(subprocess.run([ctest, "--test-dir", build_dir, "--show-only=json-v1"],
                                        check=True, capture_output=True, text=True).stdout)
    if not listing["tests"]:
        print("CTest lists no tests in " + build_dir)
        return 1
    missing = tests_without_timeout(listing)
    for name in missing:
        print(name + ": no TIMEOUT")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
