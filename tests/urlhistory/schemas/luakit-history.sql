-- luakit history.db schema, written by Debian's luakit 2.3.3 (tests/urlhistory/capture-schemas.sh).
PRAGMA page_size = 4096;
CREATE TABLE history (
            id INTEGER PRIMARY KEY,
            uri TEXT,
            title TEXT,
            visits INTEGER,
            last_visit INTEGER
        );
