-- Morph Browser history.sqlite schema, as Morph Browser creates it (src/app/webbrowser/history-model.cpp,
-- DbWorker::doCreateOrAlterDatabaseSchema); no Debian package of it runs outside its own desktop.
CREATE TABLE history (url VARCHAR, domain VARCHAR, title VARCHAR, icon VARCHAR, visits INTEGER, lastVisit DATETIME);
CREATE TABLE history_hidden (url VARCHAR);
