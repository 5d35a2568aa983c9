#!/usr/bin/env python3
"""Writes the seeds of the SQLite store fuzzer that the service shares out
between several connections: stores whose rowids span far more than one
share (ids 1, 4001, ... 400001), Firefox's in ranges of time with a record
on every microsecond from its first to its last, so that a record sits on
every bound between ranges; Chromium's with visits answered with 404 and
redirect sources, which its history page does not list.

    tests/fuzz/make_split_seeds.py     (run from anywhere; rewrites the seeds)
"""
import os
import sqlite3
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMAS = os.path.join(HERE, "..", "urlhistory", "schemas")
CORPUS = os.path.join(HERE, "corpus", "sqlite_store")

T = 1_700_000_000_000_000  # microseconds since 1970
FROM_1601 = 11_644_473_600_000_000
IDS = [1 + k * 4000 for k in range(101)]

# The first byte of an input picks the kind of store (the fuzzer's kFamilies).
KINDS = {"firefox": 0, "chromium": 1, "gnome-web": 2, "falkon": 3}


def schema(name):
    with open(os.path.join(SCHEMAS, name)) as f:
        # Small pages keep the seed small; the fuzzer reads any page size.
        return "\n".join("PRAGMA page_size = 1024;" if line.startswith("PRAGMA page_size") else line
                         for line in f.read().splitlines())


def firefox(db):
    db.executescript(schema("firefox-places.sql"))
    for k, i in enumerate(IDS):
        # Read by 3, the span is cut every 4 microseconds: the places there
        # are listed ones.
        hidden = 1 if k % 8 == 3 else 0
        visited = None if k % 8 == 7 else T + k
        db.execute("INSERT INTO moz_places (id, url, title, hidden, last_visit_date, visit_count, guid, url_hash)"
                   " VALUES (?, ?, ?, ?, ?, 1, 'g' || ?, ?)",
                   (i, "https://f%d.example/" % k, "Firefox %d" % k, hidden, visited, i, i))


def chromium(db):
    db.executescript(schema("chromium-history.sql"))
    for k, i in enumerate(IDS):
        hidden = 1 if k % 9 == 4 else 0
        db.execute("INSERT INTO urls (id, url, title, hidden, last_visit_time, visit_count) VALUES (?, ?, ?, ?, ?, 1)",
                   (i, "https://c%d.example/" % k, "Chromium %d" % k, hidden, T + k * 7919 % 37 + FROM_1601))
        # A link that ends its chain, or for a hidden URL a redirect's source.
        transition = 0x90000000 - (1 << 32) if hidden else 0x30000000
        visit = db.execute("INSERT INTO visits (url, visit_time, transition) VALUES (?, ?, ?)",
                           (i, T + k * 7919 % 37 + FROM_1601, transition)).lastrowid
        if k % 3 == 1:
            db.execute("INSERT INTO context_annotations (visit_id, context_annotation_flags, response_code)"
                       " VALUES (?, 0, 404)", (visit,))


def gnome_web(db):
    db.executescript(schema("gnome-web-history.sql"))
    for k, i in enumerate(IDS):
        db.execute("INSERT INTO urls (id, host, url, title, last_visit_time, visit_count) VALUES (?, 1, ?, ?, ?, 1)",
                   (i, "https://g%d.example/" % k, "GNOME Web %d" % k, 0 if k % 13 == 6 else T + k * 7919 % 37))


def falkon(db):
    db.executescript(schema("falkon-browsedata.sql"))
    for k, i in enumerate(IDS):
        db.execute("INSERT INTO history (id, url, title, date, count) VALUES (?, ?, ?, ?, 1)",
                   (i, "https://k%d.example/" % k, "Falkon %d" % k, (T + k * 7919 % 37 * 1000) // 1000))


def main():
    for name, write in (("firefox", firefox), ("chromium", chromium), ("gnome-web", gnome_web), ("falkon", falkon)):
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "store.db")
            db = sqlite3.connect(path, isolation_level=None)
            write(db)
            db.execute("PRAGMA journal_mode = DELETE")
            db.execute("VACUUM")
            db.close()
            with open(path, "rb") as f:
                data = f.read()
        seed = os.path.join(CORPUS, name + "-shared-out.db")
        with open(seed, "wb") as f:
            f.write(bytes([KINDS[name]]) + data)
        print(seed, len(data) + 1, "bytes")


if __name__ == "__main__":
    main()
