#!/usr/bin/env python3
"""The layering of the house, checked on every #include of the tree.

    check_includes.py SOURCE_ROOT QT_INCLUDE_ROOT [--as PATH FILE]

Every source file belongs to a folder in FOLDERS below, and may include only
what that folder's rule allows:
  - the public headers of the folders it names (a folder's own headers are
    always allowed; a library's public headers are those in its folder);
  - the private headers of a library (its internal/ folder) only from that
    library, or from the folders its rule names in "internal". Private headers
    are included by name from the library's private include directory, never
    by an "internal/..." path;
  - system and third-party headers only of the kinds it names: the C and C++
    standard library ("std"), POSIX and the C library's own ("posix"),
    SQLite ("sqlite"), QtCore ("qtcore"), Qt's GUI and widgets ("qtgui"),
    QtTest ("qttest"), GoogleTest ("gtest").
It prints one line per include that crosses a line, and exits with status 1
if there is one. With --as, it checks FILE alone as if it were at PATH.
"""
import os
import re
import sys

# The folders of the tree, the longest prefix first when one is inside
# another. "uses": the folders whose public headers it may include.
# "internal": the libraries whose private headers it may include besides
# its own. "system": the kinds of system headers it may include.
PROGRAM_STD = {"std"}
PLATFORM = {"std", "posix"}
TEST = {"std", "posix", "gtest"}
FOLDERS = {
    # The program: the platform's public headers and the standard library.
    "res": dict(uses={"platform/win32", "platform/base"}, system=PROGRAM_STD),
    "history": dict(uses={"platform/afx", "platform/win32", "platform/com", "platform/base",
                          "platform/urlhistory"}, system=PROGRAM_STD),
    "listview": dict(uses={"history", "platform/afx", "platform/win32", "platform/com", "platform/base",
                           "platform/urlhistory"}, system=PROGRAM_STD),
    "app": dict(uses={"history", "listview", "res", "platform/afx", "platform/win32", "platform/com",
                      "platform/base", "platform/urlhistory"}, system=PROGRAM_STD),
    "export": dict(uses={"app", "history", "listview", "res", "platform/afx", "platform/win32",
                         "platform/com", "platform/base", "platform/urlhistory"}, system=PROGRAM_STD),
    # The platform: every arrow points down, and each outside library is
    # reached only by the library that owns it.
    "platform/base": dict(uses=set(), system=PLATFORM),
    "platform/com": dict(uses={"platform/base"}, system=PLATFORM),
    "platform/display/headless": dict(uses={"platform/display"}, system=PLATFORM),
    "platform/display/qt": dict(uses={"platform/display", "platform/base"},
                                system=PLATFORM | {"qtcore", "qtgui"}),
    "platform/display": dict(uses=set(), system={"std"}),
    "platform/win32": dict(uses={"platform/display", "platform/base"}, system=PLATFORM),
    "platform/afx": dict(uses={"platform/win32", "platform/com", "platform/base"}, system=PLATFORM),
    "platform/urlhistory": dict(uses={"platform/com", "platform/base"}, system=PLATFORM | {"sqlite", "qtcore"}),
    # The tests: the public headers of what they test and of the support
    # library, the private headers of the library whose parts they test.
    "tests/support/program": dict(uses={"app", "res", "platform/afx", "platform/win32", "platform/com",
                                        "platform/base", "platform/urlhistory", "platform/display",
                                        "platform/display/headless", "tests/support"}, system=TEST),
    "tests/support": dict(uses={"platform/com", "platform/base", "platform/urlhistory", "platform/win32",
                                "platform/display", "platform/display/headless"}, system=TEST),
    "tests/afx": dict(uses={"platform/afx", "platform/win32", "platform/com", "platform/base",
                            "platform/display", "platform/display/headless", "tests/support"}, system=TEST),
    "tests/com": dict(uses={"platform/com", "platform/base", "tests/support"}, system=TEST),
    "tests/win32": dict(uses={"platform/win32", "platform/base", "platform/display",
                              "platform/display/headless", "tests/support"},
                        internal={"platform/win32"}, system=TEST),
    "tests/display_qt": dict(uses={"platform/display", "platform/display/qt", "platform/base", "tests/support"},
                             internal={"platform/display/qt"}, system=TEST | {"qtcore", "qtgui", "qttest"}),
    "tests/urlhistory": dict(uses={"platform/urlhistory", "platform/com", "platform/base", "tests/support"},
                             internal={"platform/urlhistory"}, system=TEST | {"sqlite", "qtcore"}),
    "tests/history": dict(uses={"history", "platform/afx", "platform/win32", "platform/com", "platform/base",
                                "platform/urlhistory", "tests/support"}, system=TEST),
    "tests/res": dict(uses={"res", "platform/win32", "platform/base", "tests/support"}, system=TEST),
    "tests/app": dict(uses={"app", "history", "listview", "res", "platform/afx", "platform/win32",
                            "platform/com", "platform/base", "platform/urlhistory", "platform/display",
                            "platform/display/headless", "tests/support", "tests/support/program",
                            "tests/urlhistory"}, system=TEST),
    "tests/export": dict(uses={"app", "export", "history", "listview", "res", "platform/afx", "platform/win32",
                               "platform/com", "platform/base", "platform/urlhistory", "platform/display",
                               "platform/display/headless", "platform/display/qt", "tests/support",
                               "tests/support/program"},
                         system=TEST | {"qtcore", "qtgui", "qttest"}),
    "tests/fuzz": dict(uses={"platform/urlhistory", "platform/win32", "platform/com", "platform/base",
                             "platform/display"},
                       internal={"platform/urlhistory", "platform/win32"}, system=PLATFORM),
    "tests/layering": dict(uses=set(), system=set()),
    # The tools: the benchmarks run the whole program and write SQLite files;
    # the desktop tool reads the version block and the service's roots.
    "bench": dict(uses={"app", "history", "listview", "res", "platform/afx", "platform/win32", "platform/com",
                        "platform/base", "platform/urlhistory", "platform/display"},
                  system=PLATFORM | {"sqlite", "qtcore", "qtgui"}),
    "desktop": dict(uses={"res", "platform/win32", "platform/base", "platform/com", "platform/urlhistory"},
                    internal={"platform/urlhistory"}, system=PLATFORM),
}

# The C++ standard library's headers, and the C library's standard headers
# in either spelling.
CXX_HEADERS = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution expected filesystem format forward_list fstream
functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale
map memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex
scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept stop_token
streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
unordered_map unordered_set utility valarray variant vector version
""".split())
C_HEADERS = set("""
assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal stdalign stdarg
stdbool stddef stdint stdio stdlib string tgmath time uchar wchar wctype
""".split())
STD_HEADERS = CXX_HEADERS | {"c" + name for name in C_HEADERS} | {name + ".h" for name in C_HEADERS}

KIND_NAMES = {
    "std": "standard library", "posix": "POSIX", "sqlite": "SQLite", "qtcore": "QtCore", "qtgui": "Qt GUI",
    "qttest": "QtTest", "gtest": "GoogleTest",
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_FOLDERS = ("app", "history", "listview", "export", "res", "platform", "tests", "bench", "desktop")
# Not sources of the tree: the fuzzers' inputs, and the probes that the
# layering's own test checks as if they were elsewhere.
SKIPPED_FOLDERS = ("corpus", "probes")


def folder_of(path):
    """The folder of FOLDERS a path of the tree belongs to, or None."""
    best = None
    for folder in FOLDERS:
        if (path == folder or path.startswith(folder + "/")) and (best is None or len(folder) > len(best)):
            best = folder
    return best


class Tree:
    """The headers of the tree, by the names they are included by."""

    def __init__(self, root, qt_root):
        self.root = root
        self.qt_root = qt_root
        self.headers = {}  # file name -> [path of the tree]
        for top in SOURCE_FOLDERS:
            for directory, subfolders, files in os.walk(os.path.join(root, top)):
                subfolders[:] = [d for d in subfolders if d not in SKIPPED_FOLDERS]
                for name in files:
                    if name.endswith(".h"):
                        path = os.path.relpath(os.path.join(directory, name), root)
                        self.headers.setdefault(name, []).append(path)

    def sources(self):
        for top in SOURCE_FOLDERS:
            for directory, subfolders, files in os.walk(os.path.join(self.root, top)):
                subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS)
                for name in sorted(files):
                    if name.endswith((".h", ".cpp")):
                        yield os.path.relpath(os.path.join(directory, name), self.root)

    def resolve(self, including, name):
        """The path of a quoted include: beside the file that includes it, or
        the one header of the tree by that name. None when there is none."""
        beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
        if os.path.isfile(os.path.join(self.root, beside)):
            return beside
        found = [p for p in self.headers.get(os.path.basename(name), []) if p.endswith("/" + name)]
        return found[0] if len(found) == 1 else None

    def system_kind(self, name):
        if name in STD_HEADERS:
            return "std"
        if name == "sqlite3.h":
            return "sqlite"
        if name.startswith(("gtest/", "gmock/")):
            return "gtest"
        if re.fullmatch(r"Q[A-Za-z]+", name):
            for module, kind in (("QtCore", "qtcore"), ("QtGui", "qtgui"), ("QtWidgets", "qtgui"),
                                 ("QtTest", "qttest")):
                if os.path.isfile(os.path.join(self.qt_root, module, name)):
                    return kind
            return "qtgui"  # another Qt module: no folder is given it
        return "posix"


def library_of(header):
    """The folder a header of the tree belongs to, and whether it is one of
    that library's private headers (in its internal/ folder)."""
    parts = header.split("/")
    if "internal" in parts:
        return "/".join(parts[:parts.index("internal")]), True
    return folder_of(header), False


def check_file(tree, path, text):
    """The includes of one file, at `path` in the tree, that cross a line."""
    folder = folder_of(path)
    if folder is None:
        return []
    rule = FOLDERS[folder]
    refused = []
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        bracket, name = match.groups()
        where = "%s:%d: #include %s" % (path, number, bracket + name + (">" if bracket == "<" else '"'))
        if bracket == "<":
            kind = tree.system_kind(name)
            if kind not in rule["system"]:
                refused.append("%s: no %s in %s/" % (where, KIND_NAMES[kind], folder))
            continue
        if "internal/" in name:
            refused.append("%s: a library's private headers are included by name, within the library" % where)
            continue
        header = tree.resolve(path, name)
        if header is None:
            refused.append("%s: no such header in the tree, or more than one" % where)
            continue
        library, private = library_of(header)
        if library == folder:
            continue
        if private:
            if library not in rule.get("internal", set()):
                refused.append("%s: %s is private to %s/" % (where, header, library))
        elif library not in rule["uses"]:
            refused.append("%s: %s/ does not build on %s/" % (where, folder, library))
    return refused


def main(argv):
    if len(argv) not in (3, 6) or (len(argv) == 6 and argv[3] != "--as"):
        sys.stderr.write(__doc__)
        return 2
    tree = Tree(argv[1], argv[2])
    if len(argv) == 6:
        with open(argv[5], encoding="utf-8") as source:
            refused = check_file(tree, argv[4], source.read())
    else:
        refused = []
        for path in tree.sources():
            if folder_of(path) is None:
                refused.append("%s: in no folder of the layering's table" % path)
                continue
            with open(os.path.join(tree.root, path), encoding="utf-8") as source:
                refused += check_file(tree, path, source.read())
    for line in refused:
        print(line)
    return 1 if refused else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
