-- The schema of a Firefox profile group's database, <root>/Profile Groups/
-- <StoreID>.sqlite, as Firefox's profile manager creates it (schema version
-- 1, in the write-ahead log mode it keeps the file in); written from
-- Firefox's ProfilesDatastoreService, not captured from a file.
PRAGMA journal_mode = WAL;
PRAGMA user_version = 1;
CREATE TABLE IF NOT EXISTS "Profiles" (
  id INTEGER NOT NULL,
  path TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  avatar TEXT NOT NULL,
  themeId TEXT NOT NULL,
  themeFg TEXT NOT NULL,
  themeBg TEXT NOT NULL,
  PRIMARY KEY(id)
);
CREATE TABLE IF NOT EXISTS "SharedPrefs" (
  id INTEGER NOT NULL,
  name TEXT NOT NULL UNIQUE,
  value BLOB,
  isBoolean INTEGER,
  PRIMARY KEY(id)
);
