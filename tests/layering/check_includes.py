#!/usr/bin/env python3
"""The layering of the house, checked on every #include of the tree.

    check_includes.py SOURCE_ROOT QT_INCLUDE_ROOT [--as PATH FILE]

Every source file belongs to a folder in FOLDERS below, and may include only
what that folder's rule allows:
  - the public headers of the folders it names (a folder's own headers are
    always allowed). A platform library's public headers are those in its
    include/ folder, its public include directory; a folder of the program,
    the tests or the tools exposes the folder itself;
  - the private headers of a library (its internal/ folder) only from that
    library, or from the folders its rule names in "internal". Private headers
    are included by name from the library's private include directory, never
    by an "internal/..." path, and never from the library's public headers,
    which its users compile without that directory;
  - system and third-party headers only of the kinds it names: the C and C++
    standard library ("std"), POSIX, Linux's and the C library's own
    ("posix"), SQLite ("sqlite"), each Qt module by its name ("QtCore",
    "QtGui", "QtWidgets", "QtTest") and GoogleTest ("gtest"). A header in
    none of the lists below is refused: a new one is added to its list here.
A quoted include is found as the compiler finds it: beside the including
file first, then in the include directories of the including folder (its own,
then those of the folders its rule names).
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
# "include": the folder's own include directories, where they are not the
# usual ones (include/ and internal/ for a platform library, the folder itself
# for the others).
PROGRAM_STD = {"std"}
PLATFORM = {"std", "posix"}
TEST = {"std", "posix", "gtest"}
QT_WIDGETS = {"QtCore", "QtGui", "QtWidgets"}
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
    "platform/display/qt": dict(uses={"platform/display", "platform/base"}, system=PLATFORM | QT_WIDGETS),
    "platform/display": dict(uses=set(), system={"std"}),
    "platform/win32": dict(uses={"platform/display", "platform/base"}, system=PLATFORM),
    "platform/afx": dict(uses={"platform/win32", "platform/com", "platform/base"}, system=PLATFORM),
    "platform/urlhistory": dict(uses={"platform/com", "platform/base"}, system=PLATFORM | {"sqlite", "QtCore"}),
    # The tests: the public headers of what they test and of the support
    # library, the private headers of the library whose parts they test.
    "tests/support/program": dict(uses={"app", "res", "platform/afx", "platform/win32", "platform/com",
                                        "platform/base", "platform/urlhistory", "platform/display",
                                        "platform/display/headless", "tests/support"}, system=TEST),
    "tests/support": dict(uses={"platform/com", "platform/base", "platform/urlhistory", "platform/win32",
                                "platform/display", "platform/display/headless"}, system=TEST),
    "tests/afx": dict(uses={"platform/afx", "platform/win32", "platform/com", "platform/base",
                            "platform/display", "platform/display/headless", "tests/support"},
                      internal={"platform/afx"}, system=TEST),
    "tests/com": dict(uses={"platform/com", "platform/base", "tests/support"}, system=TEST),
    "tests/win32": dict(uses={"platform/win32", "platform/base", "platform/display",
                              "platform/display/headless", "tests/support"},
                        internal={"platform/win32"}, system=TEST),
    "tests/display_qt": dict(uses={"platform/display", "platform/display/qt", "platform/base", "tests/support"},
                             internal={"platform/display/qt"}, system=TEST | QT_WIDGETS | {"QtTest"}),
    "tests/urlhistory": dict(uses={"platform/urlhistory", "platform/com", "platform/base", "tests/support"},
                             internal={"platform/urlhistory"}, system=TEST | {"sqlite", "QtCore"}),
    "tests/history": dict(uses={"history", "platform/afx", "platform/win32", "platform/com", "platform/base",
                                "platform/urlhistory", "tests/support"}, system=TEST),
    "tests/listview": dict(uses={"listview", "history", "platform/afx", "platform/win32", "platform/com",
                                 "platform/base", "platform/urlhistory", "platform/display",
                                 "platform/display/headless", "tests/support"}, system=TEST),
    "tests/res": dict(uses={"res", "platform/win32", "platform/base", "tests/support"}, system=TEST),
    "tests/app": dict(uses={"app", "history", "listview", "res", "platform/afx", "platform/win32",
                            "platform/com", "platform/base", "platform/urlhistory", "platform/display",
                            "platform/display/headless", "tests/support", "tests/support/program",
                            "tests/urlhistory"}, system=TEST),
    "tests/export": dict(uses={"app", "export", "history", "listview", "res", "platform/afx", "platform/win32",
                               "platform/com", "platform/base", "platform/urlhistory", "platform/display",
                               "platform/display/headless", "platform/display/qt", "tests/support",
                               "tests/support/program"},
                         system=TEST | QT_WIDGETS | {"QtTest"}),
    "tests/fuzz": dict(uses={"platform/urlhistory", "platform/win32", "platform/com", "platform/base",
                             "platform/display"},
                       internal={"platform/urlhistory", "platform/win32"}, system=PLATFORM),
    "tests/layering": dict(uses=set(), system=set()),
    # The tools: the benchmarks run the whole program, write SQLite files and
    # read them with the service's own queries; the desktop tool reads the
    # version block and the service's roots.
    "bench": dict(uses={"app", "history", "listview", "res", "platform/afx", "platform/win32", "platform/com",
                        "platform/base", "platform/urlhistory", "platform/display"},
                  internal={"platform/urlhistory"}, include=("bench", "bench/probe"),
                  system=PLATFORM | {"sqlite"} | QT_WIDGETS),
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
# The POSIX, Linux and C library headers the tree uses, and the compiler's
# SSE2 intrinsics (emmintrin.h), which the platform's text scanners use.
POSIX_HEADERS = set("""
arpa/inet.h dirent.h dlfcn.h fcntl.h grp.h net/if.h netinet/in.h poll.h pthread.h pwd.h sched.h spawn.h unistd.h
sys/file.h sys/ioctl.h sys/mman.h sys/mount.h sys/resource.h sys/socket.h sys/stat.h sys/syscall.h
sys/sysmacros.h sys/types.h sys/uio.h sys/un.h sys/wait.h sys/xattr.h
linux/capability.h linux/fiemap.h linux/fs.h malloc.h emmintrin.h
""".split())

KIND_NAMES = {
    "std": "standard library", "posix": "POSIX", "sqlite": "SQLite", "gtest": "GoogleTest",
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
    """The headers of the tree, by the names they are included by, and the
    include directories of its folders."""

    def __init__(self, root, qt_root):
        self.root = root
        self.qt_root = qt_root
        self.qt_modules = sorted(d for d in os.listdir(qt_root) if d.startswith("Qt"))
        self.headers = {}  # file name -> [path of the tree]
        for top in SOURCE_FOLDERS:
            for directory, subfolders, files in os.walk(os.path.join(root, top)):
                subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS)
                for name in sorted(files):
                    if name.endswith(".h"):
                        path = os.path.relpath(os.path.join(directory, name), root)
                        self.headers.setdefault(name, []).append(path)

    def sources(self):
        for top in SOURCE_FOLDERS:
            for directory, subfolders, files in os.walk(os.path.join(self.root, top)):
                subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS)
                for name in sorted(files):
                    if name.endswith((".h", ".cpp", ".c")):
                        yield os.path.relpath(os.path.join(directory, name), self.root)

    def isdir(self, path):
        return os.path.isdir(os.path.join(self.root, path))

    def public_dirs(self, folder):
        """The include directories a folder gives the folders that build on it."""
        if "include" in FOLDERS[folder]:
            return list(FOLDERS[folder]["include"])
        library_include = folder + "/include"
        return [library_include] if self.isdir(library_include) else [folder]

    def private_dirs(self, folder):
        internal = folder + "/internal"
        return [internal] if self.isdir(internal) else []

    def search_path(self, including):
        """The folders a quoted include of `including` is looked for in, in
        groups: the first group that has it decides, and a later group with
        more than one folder that has it is ambiguous (the order of the
        include directories of a link is not the layering's to rely on)."""
        folder = folder_of(including)
        rule = FOLDERS[folder]
        groups = [[os.path.dirname(including)]]
        if self.is_public_header(including):
            # Its users compile it with its library's public directory and
            # those of what the library builds on, never its private one.
            groups.append(self.public_dirs(folder))
        else:
            groups.append(self.public_dirs(folder) + self.private_dirs(folder))
            groups.append([d for u in sorted(rule.get("internal", ())) for d in self.private_dirs(u)])
        groups[-1] += [d for u in sorted(rule["uses"]) for d in self.public_dirs(u)]
        return groups

    def is_public_header(self, path):
        folder = folder_of(path)
        return folder is not None and path.startswith(folder + "/include/")

    def resolve(self, including, name):
        """How the compiler finds a quoted include: "found" and the header it
        finds; "ambiguous" and the headers it could find; or "unreachable"
        and every header of the tree by that name, none in reach."""
        for group in self.search_path(including):
            found = [os.path.normpath(os.path.join(d, name)) for d in group]
            found = list(dict.fromkeys(p for p in found if os.path.isfile(os.path.join(self.root, p))))
            if found:
                return ("found" if len(found) == 1 else "ambiguous"), found
        return "unreachable", [p for p in self.headers.get(os.path.basename(name), []) if p.endswith("/" + name)]

    def system_kind(self, name):
        """The kind of a system header, or None for a header in no list."""
        if name in STD_HEADERS:
            return "std"
        if name in POSIX_HEADERS:
            return "posix"
        if name == "sqlite3.h":
            return "sqlite"
        if name.startswith(("gtest/", "gmock/")):
            return "gtest"
        module, _, header = name.rpartition("/")
        if module in self.qt_modules and (header == module or os.path.isfile(os.path.join(self.qt_root, name))):
            return module  # <QtCore/QString>, <QtCore/QtCore>
        if not module and header in self.qt_modules:
            return header  # <QtCore>
        if not module and re.fullmatch(r"Q[A-Za-z]+", header):
            found = [m for m in self.qt_modules if os.path.isfile(os.path.join(self.qt_root, m, header))]
            if len(found) == 1:
                return found[0]  # <QString>
        return None


def library_of(header):
    """The folder a header of the tree belongs to, and whether it is one of
    that library's private headers (in its internal/ folder)."""
    parts = header.split("/")
    if "internal" in parts:
        return "/".join(parts[:parts.index("internal")]), True
    return folder_of(header), False


def why_not(tree, path, folder, rule, header):
    """Why `path`, in `folder`, may not include `header`; None if it may."""
    library, private = library_of(header)
    if library == folder:
        if private and tree.is_public_header(path):
            return "%s is private, and the users of %s/'s public headers do not see it" % (header, folder)
        return None
    if private:
        return None if library in rule.get("internal", set()) else "%s is private to %s/" % (header, library)
    return None if library in rule["uses"] else "%s/ does not build on %s/" % (folder, library)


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
            if kind is None:
                refused.append("%s: not a header of the standard library, POSIX, SQLite, Qt or GoogleTest "
                               "that the checker knows (its lists are in tests/layering/check_includes.py)"
                               % where)
            elif kind not in rule["system"]:
                refused.append("%s: no %s in %s/" % (where, KIND_NAMES.get(kind, kind), folder))
            continue
        if "internal/" in name:
            refused.append("%s: a library's private headers are included by name, within the library" % where)
            continue
        how, headers = tree.resolve(path, name)
        reasons = [why_not(tree, path, folder, rule, header) for header in headers]
        if how == "found":
            if reasons[0]:
                refused.append("%s: %s" % (where, reasons[0]))
        elif how == "ambiguous":
            refused.append("%s: more than one header by that name in reach: %s" % (where, ", ".join(headers)))
        elif not headers:
            refused.append("%s: no such header in the tree" % where)
        elif all(reasons):
            refused.append("%s: %s" % (where, "; ".join(reasons)))
        else:
            refused.append("%s: %s is in no include directory of %s/" % (where, ", ".join(headers), folder))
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
