-- Angelfish angelfish.sqlite schema, from a database Debian's angelfish 22.11 wrote (25.04 adds only Qt's __qt_schema_migrations).
PRAGMA page_size = 4096;
PRAGMA journal_mode = delete;
CREATE TABLE bookmarks (url TEXT UNIQUE, title TEXT, icon TEXT, lastVisited INT);
CREATE UNIQUE INDEX idx_bookmarks_url ON bookmarks(url);
CREATE TABLE history (url TEXT UNIQUE, title TEXT, icon TEXT, lastVisited INT);
CREATE UNIQUE INDEX idx_history_url ON history(url);
CREATE TABLE icons (url TEXT UNIQUE, icon BLOB);
CREATE UNIQUE INDEX idx_icons_url ON icons(url);
