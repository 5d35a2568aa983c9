#!/usr/bin/env python3
"""The layering checker refuses what crosses a line and lets the rest be.

    test_check_includes.py SOURCE_ROOT QT_INCLUDE_ROOT
"""
import os
import sys
import unittest

import check_includes

ROOT, QT_ROOT = sys.argv[1:3]
TREE = check_includes.Tree(ROOT, QT_ROOT)
# A tree of three headers by one name, in com's and win32's public folders
# and in urlhistory's private one, and a header beside com's sources.
SAME_NAMES = check_includes.Tree(os.path.join(ROOT, "tests/layering/probes/same_names"), QT_ROOT)
UNKNOWN = "not a header of the standard library, POSIX, SQLite, Qt or GoogleTest that the checker knows"

# Where a file is, what it includes, and the start of the refusal; None
# where the include is allowed.
CASES = [
    # The program: the platform's public headers and the standard library only.
    ("history/P.cpp", "<sqlite3.h>", "no SQLite in history/"),
    ("history/P.cpp", "<unistd.h>", "no POSIX in history/"),
    ("history/P.cpp", "<QString>", "no QtCore in history/"),
    ("history/P.cpp", '"internal/window_system.h"', "a library's private headers are included by name"),
    ("history/P.cpp", '"window_system.h"', "platform/win32/internal/window_system.h is private to platform/win32/"),
    ("history/P.cpp", '"store_reader.h"', "platform/urlhistory/internal/store_reader.h is private"),
    ("history/P.cpp", '"VelmoraDlg.h"', "history/ does not build on app/"),
    ("history/P.cpp", '"urlhist.h"', None),
    ("history/P.cpp", "<string>", None),
    ("listview/P.cpp", '"HistoryEntry.h"', None),
    ("export/P.cpp", '"VelmoraDlg.h"', None),
    ("app/P.cpp", '"display_driver.h"', "app/ does not build on platform/display/"),
    # The platform: every arrow points down.
    ("platform/win32/P.cpp", '"afxwin.h"', "platform/win32/ does not build on platform/afx/"),
    ("platform/com/P.cpp", '"windows.h"', "platform/com/ does not build on platform/win32/"),
    ("platform/afx/P.cpp", '"HistoryEntry.h"', "platform/afx/ does not build on history/"),
    ("platform/display/qt/P.cpp", '"windows.h"', "platform/display/qt/ does not build on platform/win32/"),
    ("platform/afx/P.cpp", '"afximpl.h"', None),
    ("platform/afx/P.cpp", '"row_store.h"', "platform/win32/internal/row_store.h is private to platform/win32/"),
    ("platform/win32/P.cpp", '"row_store.h"', None),
    # A public header is compiled by the library's users, who see only the
    # public headers of the library and of what it builds on.
    ("platform/afx/include/P.h", '"windows.h"', None),
    ("platform/afx/include/P.h", '"afximpl.h"', "platform/afx/internal/afximpl.h is private, and the users"),
    # Each outside library only in the library that owns it.
    ("platform/urlhistory/P.cpp", "<sqlite3.h>", None),
    ("platform/urlhistory/P.cpp", "<QDataStream>", None),
    ("platform/urlhistory/P.cpp", "<QWidget>", "no QtWidgets in platform/urlhistory/"),
    ("platform/urlhistory/P.cpp", "<QtWidgets/QWidget>", "no QtWidgets in platform/urlhistory/"),
    ("platform/urlhistory/P.cpp", "<QtGui/QImage>", "no QtGui in platform/urlhistory/"),
    ("platform/urlhistory/P.cpp", "<QtNetwork/QTcpSocket>", "no QtNetwork in platform/urlhistory/"),
    ("platform/urlhistory/P.cpp", "<QtCore/QString>", None),
    ("platform/display/qt/P.cpp", "<QWidget>", None),
    ("platform/display/qt/P.cpp", "<QtGui/QPainter>", None),
    ("platform/display/qt/P.cpp", "<QtWidgets>", None),
    ("platform/display/qt/P.cpp", "<QTest>", "no QtTest in platform/display/qt/"),
    ("platform/display/qt/P.cpp", "<sqlite3.h>", "no SQLite in platform/display/qt/"),
    ("platform/win32/P.cpp", "<QString>", "no QtCore in platform/win32/"),
    ("platform/win32/P.cpp", "<QtCore/QString>", "no QtCore in platform/win32/"),
    ("platform/win32/P.cpp", "<unistd.h>", None),
    ("platform/display/P.h", "<unistd.h>", "no POSIX in platform/display/"),
    # A system header in none of the lists is refused everywhere.
    ("platform/win32/P.cpp", "<X11/Xlib.h>", UNKNOWN),
    ("platform/urlhistory/P.cpp", "<QNoSuchClass>", UNKNOWN),
    ("tests/urlhistory/P.cpp", "<curl/curl.h>", UNKNOWN),
    # Tests: the private headers of the library whose parts they test.
    ("tests/win32/P.cpp", '"row_store.h"', None),
    ("tests/win32/P.cpp", '"store_reader.h"', "platform/urlhistory/internal/store_reader.h is private"),
    ("tests/urlhistory/P.cpp", '"store_reader.h"', None),
    ("tests/afx/P.cpp", "<gtest/gtest.h>", None),
    ("tests/afx/P.cpp", "<sqlite3.h>", "no SQLite in tests/afx/"),
    # The benchmark reads the stores with the service's own queries.
    ("bench/P.cpp", '"store_schemas.h"', None),
    # A header the tree does not have.
    ("history/P.cpp", '"no_such_header.h"', "no such header in the tree"),
]

# In SAME_NAMES: a name is found as the compiler finds it, beside the file,
# then in the folder's own include directories, then in those of what it
# builds on; found twice at the same step, it is refused.
SAME_NAME_CASES = [
    ("platform/urlhistory/P.cpp", '"handles.h"', None),
    ("platform/win32/P.cpp", '"handles.h"', None),
    ("platform/win32/include/P.h", '"handles.h"', None),
    ("res/P.cpp", '"handles.h"', None),
    ("tests/win32/P.cpp", '"handles.h"', None),
    ("history/P.cpp", '"handles.h"', "more than one header by that name in reach: platform/com/include/handles.h, "
     "platform/win32/include/handles.h"),
    ("tests/urlhistory/P.cpp", '"handles.h"', "more than one header by that name in reach: "
     "platform/urlhistory/internal/handles.h, platform/com/include/handles.h"),
    ("platform/display/P.h", '"handles.h"', "platform/display/ does not build on platform/com/; "
     "platform/urlhistory/internal/handles.h is private to platform/urlhistory/; "
     "platform/display/ does not build on platform/win32/"),
    # A header beside a library's sources is the library's alone.
    ("platform/com/P.cpp", '"stray.h"', None),
    ("platform/afx/P.cpp", '"stray.h"', "platform/com/stray.h is in no include directory of platform/afx/"),
]


class LayeringTest(unittest.TestCase):
    def test_each_include_is_refused_or_allowed_as_its_folder_says(self):
        for tree, cases in ((TREE, CASES), (SAME_NAMES, SAME_NAME_CASES)):
            for path, include, refusal in cases:
                with self.subTest(tree=tree.root, path=path, include=include):
                    refused = check_includes.check_file(tree, path, "#include %s\n" % include)
                    if refusal is None:
                        self.assertEqual(refused, [])
                    else:
                        self.assertEqual(len(refused), 1, refused)
                        self.assertIn(": " + refusal, refused[0])

    def test_the_probe_in_history_is_refused_on_each_of_its_three_includes(self):
        with open(os.path.join(ROOT, "tests/layering/probes/LayeringProbe.cpp"), encoding="utf-8") as probe:
            refused = check_includes.check_file(TREE, "history/LayeringProbe.cpp", probe.read())
        self.assertEqual([line.split(": ", 2)[1] for line in refused],
                         ["#include <sqlite3.h>", "#include <unistd.h>", '#include "internal/window_system.h"'])

    def test_includes_in_comments_and_strings_are_not_includes(self):
        text = '// #include <sqlite3.h>\nconst char* s = "#include <unistd.h>";\n'
        self.assertEqual(check_includes.check_file(TREE, "history/P.cpp", text), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
