#!/usr/bin/env python3
"""An installed velmora as a keyboard, mouse and screen reader user meets it,
on the X display that xvfb-run provides, in a scratch desktop session whose
accessibility bus is switched on as a screen reader switches it on. What the
user does goes in through XTEST; what the window shows comes back through
AT-SPI:

- the window is a dialog named by its caption, the list a table named too,
  with the columns' headings, also while it has no row (a home without
  history);
- a click selects a row; End selects the last row and Home the first; Ctrl
  with End or Home moves the focus there and leaves the selection as it was;
- every focus and selection event that a screen reader hears names the cell
  it is about, by its row, its column and its text, for the arrows, Home,
  End, the page keys and clicks (EVENT_STEPS);
- pointing at a title cut short in its column shows the whole title in a
  tool tip, wrapped in lines; so does Ctrl+F1 on the focused one, whose
  description is that title, and Escape then hides the tool tip, not the
  window;
- a right-button double-click writes nothing; a left-button one writes
  history.txt.

    check_use.py VELMORA SCHEMAS

Run it with the system's python3, for which Debian installs pyatspi.
"""
import os
import subprocess
import sys

import sample_history
import x11
from desktop_session import TITLE, Failure, Session, run_check, stop, wait_for

HEADINGS = ["Title", "Url", "Last Access"]
# Pages besides the sample's, for a list longer than its window.
FILLER = 40

# What the user does next, and the events a screen reader then hears, in
# order: (event, its value, the row and the column of the cell it names).
# The list starts with row 0 selected and its Title cell focused. "last" is
# the last row, "page" the row that Page Down went to, a page on. Each
# selection event is also followed by a selection-changed event of the
# table where Qt sends one (Qt 6.8); neither release sends an
# active-descendant event.
EVENT_STEPS = [
    ("Down", ("Down",), [("selected", 0, 0, 0), ("selected", 1, 1, 0),
                         ("focused", 0, 0, 0), ("focused", 1, 1, 0), ("focus", None, 1, 0)]),
    ("Down", ("Down",), [("selected", 0, 1, 0), ("selected", 1, 2, 0),
                         ("focused", 0, 1, 0), ("focused", 1, 2, 0), ("focus", None, 2, 0)]),
    ("End", ("End",), [("selected", 0, 2, 0), ("selected", 1, "last", 0),
                       ("focused", 0, 2, 0), ("focused", 1, "last", 0), ("focus", None, "last", 0)]),
    ("Home", ("Home",), [("selected", 0, "last", 0), ("selected", 1, 0, 0),
                         ("focused", 0, "last", 0), ("focused", 1, 0, 0), ("focus", None, 0, 0)]),
    ("Page Down", ("Next",), [("selected", 0, 0, 0), ("selected", 1, "page", 0),
                              ("focused", 0, 0, 0), ("focused", 1, "page", 0), ("focus", None, "page", 0)]),
    ("Page Up", ("Prior",), [("selected", 0, "page", 0), ("selected", 1, 0, 0),
                             ("focused", 0, "page", 0), ("focused", 1, 0, 0), ("focus", None, 0, 0)]),
    # A click moves the focus first, then the selection, in the clicked column.
    ("a click on row 2's Url", (2, 1), [("focused", 0, 0, 0), ("focused", 1, 2, 1), ("focus", None, 2, 1),
                                        ("selected", 0, 0, 1), ("selected", 1, 2, 1)]),
    ("Down", ("Down",), [("selected", 0, 2, 1), ("selected", 1, 3, 1),
                         ("focused", 0, 2, 1), ("focused", 1, 3, 1), ("focus", None, 3, 1)]),
    ("Ctrl+End", ("Control_L", "End"), [("focused", 0, 3, 1), ("focused", 1, "last", 1), ("focus", None, "last", 1)]),
    ("Ctrl+Home", ("Control_L", "Home"), [("focused", 0, "last", 1), ("focused", 1, 0, 1), ("focus", None, 0, 1)]),
]


def switch_on_accessibility(session):
    """What a screen reader does: the toolkits then talk to the
    accessibility bus, which the session bus starts."""
    subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:ScreenReaderEnabled",
                    "variant:boolean:true"], env=session.env, check=True, stdout=subprocess.DEVNULL)


def find_application(pyatspi, pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid and app.childCount > 0:
            return app
    return None


def centre(pyatspi, cell):
    box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x + box.width // 2, box.y + box.height // 2


def selected_rows(table):
    return sorted(table.getSelectedRows())


def focused(pyatspi, cell):
    return cell.getState().contains(pyatspi.STATE_FOCUSED)


def check_names(pyatspi, window, table):
    if window.getRole() != pyatspi.ROLE_DIALOG or window.name != TITLE:
        raise Failure("the window is a %r named %r, not a dialog named by its caption"
                      % (window.getRoleName(), window.name))
    if table.getRole() != pyatspi.ROLE_TABLE or not table.name:
        raise Failure("the list is a %r named %r" % (table.getRoleName(), table.name))
    # A column without a heading shows as None.
    headers = [table.queryTable().getColumnHeader(c) for c in range(table.queryTable().nColumns)]
    headings = [header.name if header is not None else None for header in headers]
    if headings != HEADINGS:
        raise Failure("the list's columns are %r" % headings)
    print("window: %s %r; list: %s %r with the columns %s"
          % (window.getRoleName(), window.name, table.getRoleName(), table.name, headings))


def check_keys(pyatspi, display, table):
    rows = table.nRows
    display.click(*centre(pyatspi, table.getAccessibleAt(1, 0)))
    wait_for("the clicked row to be selected", lambda: selected_rows(table) == [1], 10)
    steps = [
        (("End",), rows - 1, [rows - 1]),
        (("Home",), 0, [0]),
        (("Control_L", "End"), rows - 1, [0]),
        (("Control_L", "Home"), 0, [0]),
    ]
    for keys, row, selection in steps:
        display.press(*keys)
        what = "%s to reach row %d" % ("+".join(keys), row)
        wait_for(what, lambda: focused(pyatspi, table.getAccessibleAt(row, 0)), 10)
        if selected_rows(table) != selection:
            raise Failure("after %s the selected rows are %s, not %s" % ("+".join(keys), selected_rows(table),
                                                                          selection))
        print("%s: row %d has the focus, rows %s are selected" % ("+".join(keys), row, selection))


def tooltip(pyatspi, app):
    """The application's tool tip window, or None. A tool tip that closes
    while its siblings are read shrinks the list under the loop; the list
    is then read again."""
    while True:
        try:
            return next((child for child in (app[i] for i in range(app.childCount))
                         if child is not None and child.getRole() == pyatspi.ROLE_TOOL_TIP), None)
        except IndexError:
            continue


def check_tooltip(pyatspi, display, app, table):
    cut = next(r for r in range(table.nRows) if table.getAccessibleAt(r, 0).name.startswith("A long read"))
    cell = table.getAccessibleAt(cut, 0)
    display.point_at(*centre(pyatspi, cell))
    shown = wait_for("a tool tip on the cut title", lambda: tooltip(pyatspi, app), 10)
    # A long text is wrapped in lines.
    if shown.name.replace("\n", "") != cell.name:
        raise Failure("the tool tip says %r, the title is %r" % (shown.name, cell.name))
    print("tool tip: %r" % shown.name)


def check_keyboard_tooltip(pyatspi, display, app, table, proc):
    """The cut title by the keyboard: Ctrl+F1 on it, and its description."""
    display.click(*centre(pyatspi, table.getAccessibleAt(0, 0)))
    wait_for("no tool tip after a click on a title that fits", lambda: tooltip(pyatspi, app) is None, 10)
    cut = next(r for r in range(table.nRows) if table.getAccessibleAt(r, 0).name.startswith("A long read"))
    cell = table.getAccessibleAt(cut, 0)
    display.press("Home")
    for _ in range(cut):
        display.press("Down")
    wait_for("the focus on the cut title", lambda: focused(pyatspi, cell), 10)
    display.press("Control_L", "F1")
    shown = wait_for("a tool tip after Ctrl+F1", lambda: tooltip(pyatspi, app), 10).name
    if shown.replace("\n", "") != cell.name:
        raise Failure("after Ctrl+F1 the tool tip says %r, the title is %r" % (shown, cell.name))
    descriptions = [cell.description, table.getAccessibleAt(0, 0).description]
    if descriptions != [cell.name, ""]:
        raise Failure("the cut title's and a whole title's descriptions are %r" % descriptions)
    display.press("Escape")
    wait_for("Escape to hide the tool tip", lambda: tooltip(pyatspi, app) is None, 10)
    if proc.poll() is not None:
        raise Failure("Escape on the tool tip closed the window")
    print("Ctrl+F1: %r; the cut title's description is the title, Escape hid the tool tip" % shown)


def check_double_clicks(pyatspi, display, table, cwd):
    exported = os.path.join(cwd, "history.txt")
    x, y = centre(pyatspi, table.getAccessibleAt(2, 1))
    display.click(x, y, button=x11.RIGHT, times=2)
    # The window handles its input in order: once End has moved the
    # selection, the double-click before it has been handled.
    display.press("End")
    wait_for("End after the right-button double-click", lambda: selected_rows(table) == [table.nRows - 1], 10)
    if os.path.exists(exported):
        raise Failure("a right-button double-click wrote history.txt")
    display.click(x, y, times=2)
    wait_for("history.txt after a left-button double-click", lambda: os.path.exists(exported), 10)
    print("a right-button double-click wrote nothing, a left-button one history.txt")


class EventRecorder:
    """The events a screen reader listens to, as it hears them, for the
    cells of one table."""
    TYPES = {"focus:": "focus", "object:state-changed:focused": "focused",
             "object:state-changed:selected": "selected", "object:selection-changed": "selection-changed",
             "object:active-descendant-changed": "active-descendant"}

    def __init__(self, pyatspi):
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.heard = []
        for name in self.TYPES:
            pyatspi.Registry.registerEventListener(self.hear, name)

    def hear(self, event):
        self.heard.append(event)

    def close(self):
        for name in self.TYPES:
            self.pyatspi.Registry.deregisterEventListener(self.hear, name)

    def take(self, table):
        """The events heard since the last call, every one the program sent
        before now: a call to the program returns after the events it sent
        before it. Each is (event, its value, the accessible it names)."""
        table.queryTable().nRows
        while self.context.iteration(False):
            pass
        heard, self.heard[:] = list(self.heard), []
        described = []
        for event in heard:
            kind = self.TYPES[event.type]
            named = event.any_data if kind == "active-descendant" else event.source
            described.append((kind, None if kind == "focus" else event.detail1, named))
        return described


def cell_of(table, accessible):
    """The row and column of a cell of the table, (-1, -1) for the table
    itself, or None."""
    if accessible == table:
        return -1, -1
    index = accessible.getIndexInParent() if accessible is not None else -1
    if index < 0 or accessible.parent != table:
        return None
    row, column = table.queryTable().getRowAtIndex(index), table.queryTable().getColumnAtIndex(index)
    return (row, column) if table.queryTable().getAccessibleAt(row, column) == accessible else None


def focused_row(pyatspi, table, column):
    return next((r for r in range(table.nRows) if focused(pyatspi, table.getAccessibleAt(r, column))), None)


def check_events(pyatspi, display, recorder, table_object, pages):
    """EVENT_STEPS, each event checked to name the cell of its row and
    column, with the text the history has there."""
    table = table_object.queryTable()
    texts = [(title, url) for title, url, _ in pages]
    display.click(*centre(pyatspi, table.getAccessibleAt(0, 0)))
    wait_for("row 0 to be selected and focused",
             lambda: selected_rows(table) == [0] and focused(pyatspi, table.getAccessibleAt(0, 0)), 10)
    # The click that makes the window active: Qt names the list, then the
    # driver the cell that has the focus.
    focus_events = []

    def focus_on_first_title():
        focus_events.extend(e for e in recorder.take(table_object) if e[0] == "focus")
        return focus_events[-1:] == [("focus", None, table.getAccessibleAt(0, 0))]
    wait_for("the focus event of row 0's title", focus_on_first_title, 10)
    rows = {"last": table.nRows - 1}
    for what, action, expected in EVENT_STEPS:
        if isinstance(action[0], int):
            display.click(*centre(pyatspi, table.getAccessibleAt(*action)))
        else:
            display.press(*action)
        last_row, last_column = expected[-1][2], expected[-1][3]
        if last_row == "page":
            def moved_a_page():
                row = focused_row(pyatspi, table, last_column)
                return row if row is not None and row > 1 else None
            rows["page"] = wait_for("the focus to move a page on", moved_a_page, 10)
            if rows["page"] >= rows["last"]:
                raise Failure("Page Down went to row %d of %d" % (rows["page"], table.nRows))
        wait_for(what + " to move the focus",
                 lambda: focused(pyatspi, table.getAccessibleAt(rows.get(last_row, last_row), last_column)), 10)
        heard = recorder.take(table_object)
        # The events that only some releases send are checked apart: a
        # selection-changed event names the table, an active-descendant one
        # (none so far) the cell that has the focus.
        apart = {"selection-changed": (-1, -1), "active-descendant": (rows.get(last_row, last_row), last_column)}
        for kind, _, accessible in heard:
            if kind in apart and cell_of(table_object, accessible) != apart[kind]:
                raise Failure("after %s a %s event names %s, not %s"
                              % (what, kind, cell_of(table_object, accessible), apart[kind]))
        in_order = [(kind, value, accessible) for kind, value, accessible in heard if kind not in apart]
        seen = [(kind, value) + (cell_of(table_object, accessible) or (None, None))
                for kind, value, accessible in in_order]
        wanted = [(kind, value, rows.get(row, row), column) for kind, value, row, column in expected]
        if seen != wanted:
            raise Failure("after %s a screen reader heard\n  %s\nnot\n  %s" % (what, seen, wanted))
        for (kind, _, accessible), (_, _, row, column) in zip(in_order, wanted):
            if accessible.name != texts[row][column]:
                raise Failure("after %s the %s event names %r, row %d's %s is %r"
                              % (what, kind, accessible.name, row, HEADINGS[column], texts[row][column]))
        print("%s: %s" % (what, ", ".join("%s%s (%d, %d)" % (k, "" if v is None else "=%d" % v, r, c)
                                          for k, v, r, c in seen)))


def wait_for_application(pyatspi, session, proc):
    def application():
        if proc.poll() is not None:
            raise Failure("velmora ended with status %d:\n%s" % (proc.returncode, session.output()))
        return find_application(pyatspi, proc.pid)
    return wait_for("velmora on the accessibility bus", application)


def close(display, session, proc):
    display.press_close_button(display.find(TITLE))
    wait_for("velmora to end after its close button", lambda: proc.poll() is not None, 10)
    if proc.returncode != 0:
        raise Failure("velmora ended with status %d:\n%s" % (proc.returncode, session.output()))


def check_empty_list(pyatspi, display, session, binary, empty_home):
    """With no history the list has no row, and still its headings."""
    proc = session.start(binary, QT_QPA_PLATFORM="xcb", HOME=empty_home)
    try:
        window = wait_for_application(pyatspi, session, proc)[0]
        table = wait_for("the list", lambda: window.childCount and window[0])
        if table.queryTable().nRows != 0:
            raise Failure("the list of an empty history has %d rows" % table.queryTable().nRows)
        check_names(pyatspi, window, table)
        close(display, session, proc)
    finally:
        stop(proc)


def check(binary, schemas, scratch):
    session = Session(scratch, schemas, FILLER)
    empty_home = os.path.join(scratch, "empty-home")
    os.makedirs(empty_home, mode=0o700)
    display = x11.X11()
    proc = None
    try:
        session.start_bus()
        switch_on_accessibility(session)
        # pyatspi finds the accessibility bus through the session bus.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = session.env["DBUS_SESSION_BUS_ADDRESS"]
        import pyatspi
        check_empty_list(pyatspi, display, session, binary, empty_home)

        # Listening before the program starts, as a screen reader does: Qt
        # sends only the events that someone listens to.
        recorder = EventRecorder(pyatspi)
        proc = session.start(binary, QT_QPA_PLATFORM="xcb")
        app = wait_for_application(pyatspi, session, proc)
        window = app[0]
        table_object = wait_for("the list with its rows", lambda: window[0].childCount and window[0])
        check_names(pyatspi, window, table_object)
        check_events(pyatspi, display, recorder, table_object, sample_history.listed_pages(FILLER))
        recorder.close()
        table = table_object.queryTable()
        check_keys(pyatspi, display, table)
        check_tooltip(pyatspi, display, app, table)
        check_keyboard_tooltip(pyatspi, display, app, table, proc)
        check_double_clicks(pyatspi, display, table, session.cwd)
        close(display, session, proc)
    finally:
        if proc is not None:
            stop(proc)
        display.close()
        session.close()
    session.check_untouched()


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    if "DISPLAY" not in os.environ:
        sys.exit("no DISPLAY: run this under xvfb-run")
    run_check(check, sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    main()
