#!/usr/bin/env python3
"""The README's list of the folders Velmora reads is the history service's
own table, as desktop_facts prints it: a root added to or taken from the
table without the README following fails here.

    check_readme.py README.md DESKTOP_FACTS
"""
import subprocess
import sys

readme_path, facts = sys.argv[1:3]
with open(readme_path, encoding="utf-8") as f:
    readme = f.read()
table = subprocess.run([facts, "roots-markdown"], check=True, capture_output=True, text=True).stdout.strip()
if table not in readme:
    sys.exit("README.md does not hold the list of folders that `desktop_facts roots-markdown` prints:\n\n" + table)
