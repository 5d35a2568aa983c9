#!/usr/bin/env python3
"""Checks the Debian package that cpack made: its control fields, its files,
and that its dependencies name the package of every library the program
links, and that apt can install it on this system.

    check_package.py PACKAGE.deb APP_ID DESKTOP_FACTS
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

DEB, APP_ID, FACTS = sys.argv[1:4]


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def field(name):
    return run("dpkg-deb", "-f", DEB, name).strip()


def depended_packages():
    """The package names in Depends, alternatives included."""
    names = set()
    for clause in field("Depends").split(","):
        for alternative in clause.split("|"):
            names.add(re.match(r"\s*([^\s(:]+)", alternative).group(1))
    return names


def needed_libraries(binary):
    dynamic = run("readelf", "-d", binary)
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)


def owning_packages(soname):
    """The installed packages that ship a file named soname."""
    result = subprocess.run(["dpkg-query", "-S", "*/" + soname], capture_output=True, text=True)
    return {line.split(":")[0].strip() for line in result.stdout.splitlines() if ": " in line}


class ControlFields(unittest.TestCase):
    def test_identity_and_version(self):
        self.assertEqual(field("Package"), "velmora")
        version = run(FACTS, "version").strip()
        self.assertEqual(field("Version"), version)
        self.assertTrue(os.path.basename(DEB).startswith("velmora_%s_" % version))
        self.assertEqual(field("Architecture"), run("dpkg", "--print-architecture").strip())

    def test_maintainer_section_and_description(self):
        self.assertRegex(field("Maintainer"), r"^[^<>]+ <[^@\s]+@[^@\s>]+>$")
        self.assertEqual(field("Section"), "utils")
        self.assertEqual(field("Priority"), "optional")
        summary, *long = field("Description").splitlines()
        self.assertTrue(summary and long, "a summary line and a long description")

    def test_dependencies_come_from_the_linked_libraries(self):
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["dpkg-deb", "-x", DEB, root], check=True)
            libraries = needed_libraries(os.path.join(root, "usr", "bin", "velmora"))
        self.assertIn("libQt6Widgets.so.6", libraries)
        self.assertIn("libsqlite3.so.0", libraries)
        depends = depended_packages()
        for soname in libraries:
            with self.subTest(library=soname):
                owners = owning_packages(soname)
                self.assertTrue(owners, "no installed package ships " + soname)
                self.assertTrue(owners & depends, "%s (from %s) is not a dependency" % (owners, soname))
        # dpkg-shlibdeps writes versioned dependencies.
        self.assertRegex(field("Depends"), r"libqt6widgets6[^,]*\(>= ")

    def test_apt_can_install_it_here(self):
        result = subprocess.run(["apt-get", "install", "--simulate", "--no-install-recommends", os.path.abspath(DEB)],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


class Contents(unittest.TestCase):
    def test_files_of_the_package(self):
        listing = run("dpkg-deb", "-c", DEB)
        files = {line.split()[-1].lstrip(".") for line in listing.splitlines() if not line.startswith("d")}
        expected = {
            "/usr/bin/velmora",
            "/usr/share/applications/%s.desktop" % APP_ID,
            "/usr/share/metainfo/%s.metainfo.xml" % APP_ID,
            "/usr/share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
            "/usr/share/man/man1/velmora.1.gz",
            "/usr/share/doc/velmora/copyright",
            "/usr/share/doc/velmora/changelog.gz",
        } | {"/usr/share/icons/hicolor/%dx%d/apps/%s.png" % (s, s, APP_ID) for s in (16, 32, 48, 64, 128, 256)}
        self.assertEqual(expected - files, set(), "missing from the package")
        self.assertEqual([f for f in files if not f.startswith("/usr/")], [], "outside /usr")
        for line in listing.splitlines():
            mode, owner = line.split()[:2]
            self.assertEqual(owner, "root/root", line)

    def test_binary_is_stripped(self):
        with tempfile.TemporaryDirectory() as root:
            subprocess.run(["dpkg-deb", "-x", DEB, root], check=True)
            sections = run("readelf", "-S", os.path.join(root, "usr", "bin", "velmora"))
        self.assertNotIn(".debug_info", sections)
        self.assertNotIn(".symtab", sections)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
