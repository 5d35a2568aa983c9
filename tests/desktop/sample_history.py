"""A small browser history in a scratch home: a Firefox profile and a
Chromium profile, each a real SQLite database made with the browser's own
schema (tests/urlhistory/schemas), with a few visited pages."""
import os
import sqlite3

# Microseconds since 1970 UTC.
_BASE = 1_767_000_000_000_000  # late December 2025
_MINUTE = 60_000_000
_FROM_1601 = 11_644_473_600_000_000

FIREFOX_PAGES = [
    ("https://www.example.org/", "Example Domain", 50),
    ("https://news.example.com/today.html", "Today's news - Example News", 41),
    # Too long for the Title column, where it is cut short.
    ("https://www.example.org/articles/a-long-read.html",
     "A long read: the whole history of the web browser, from the first one to today - Example Articles", 44),
    ("https://www.example.net/recipes/bread", "Bread recipes", 33),
    ("file:///home/user/notes/todo.html", None, 20),
]
CHROMIUM_PAGES = [
    ("https://docs.example.org/manual/install.html", "Installing - Example Manual", 47),
    ("https://mail.example.com/inbox", "Inbox (3) - Example Mail", 38),
    ("https://shop.example.net/basket", "Your basket", 25),
]


def _schema(schemas, name):
    with open(os.path.join(schemas, name), encoding="utf-8") as f:
        return f.read()


def filler_pages(count):
    """Pages visited before all the others, for a list longer than its window."""
    return [("https://www.example.com/page/%d" % i, "Example page %d" % i, -i) for i in range(1, count + 1)]


def make_home(home, schemas, filler=0):
    """Fills the folder home with the two profiles, the Firefox one with
    `filler` more pages (filler_pages)."""
    firefox = os.path.join(home, ".mozilla", "firefox")
    profile = os.path.join(firefox, "sample.default")
    os.makedirs(profile)
    with open(os.path.join(firefox, "profiles.ini"), "w", encoding="utf-8") as f:
        f.write("[General]\nStartWithLastProfile=1\nVersion=2\n\n"
                "[Profile0]\nName=default\nIsRelative=1\nPath=sample.default\nDefault=1\n")
    db = sqlite3.connect(os.path.join(profile, "places.sqlite"))
    db.executescript(_schema(schemas, "firefox-places.sql"))
    for i, (url, title, minutes) in enumerate(FIREFOX_PAGES + filler_pages(filler), 1):
        db.execute("INSERT INTO moz_places (id, url, title, hidden, last_visit_date, visit_count)"
                   " VALUES (?, ?, ?, 0, ?, 1)", (i, url, title, _BASE + minutes * _MINUTE))
    db.commit()
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()

    chromium = os.path.join(home, ".config", "chromium", "Default")
    os.makedirs(chromium)
    db = sqlite3.connect(os.path.join(chromium, "History"))
    db.executescript(_schema(schemas, "chromium-history.sql"))
    for i, (url, title, minutes) in enumerate(CHROMIUM_PAGES, 1):
        time = _BASE + minutes * _MINUTE + _FROM_1601
        db.execute("INSERT INTO urls (id, url, title, visit_count, typed_count, last_visit_time, hidden)"
                   " VALUES (?, ?, ?, 1, 0, ?, 0)", (i, url, title, time))
        # One link visit that ends its redirect chain: what Chromium's history lists.
        db.execute("INSERT INTO visits (url, visit_time, transition) VALUES (?, ?, ?)", (i, time, 0x30000000))
    db.commit()
    db.close()


def listed_pages(filler=0):
    """The pages as the list shows them, the latest visit first: (title,
    URL, microseconds since 1970 UTC), a page without a title with ""."""
    pages = [(title or "", url, _BASE + minutes * _MINUTE)
             for url, title, minutes in FIREFOX_PAGES + filler_pages(filler) + CHROMIUM_PAGES]
    return sorted(pages, key=lambda p: p[2], reverse=True)


def expected_export():
    """The bytes a double-click writes for this history: one record per page,
    the latest visit first, times in UTC."""
    import time
    out = b""
    for title, url, micros in listed_pages():
        if len(title.encode()) > 1:
            out += title.encode() + b"\r\n"
        stamp = time.strftime("%H:%M:%S %m/%d/%y", time.gmtime(micros // 1_000_000))
        out += url.encode() + b"\r\n" + stamp.encode() + b"\r\n\r\n"
    return out
