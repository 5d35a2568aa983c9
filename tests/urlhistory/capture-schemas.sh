#!/usr/bin/env bash
# Captures the history schemas of Debian's chromium and firefox-esr into
# schemas/ beside this script, from databases the real browsers write after
# one visit of a page served on 127.0.0.1. The tests' fixtures and the
# benchmark's generator build their databases from these files. Run it again
# after a browser upgrade.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/site" "$work/home"
echo '<html><head><title>Schema capture</title></head><body>x</body></html>' >"$work/site/index.html"
port=$((20000 + RANDOM % 20000))
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
server_pid=$!
sleep 1
url="http://127.0.0.1:$port/index.html"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"

sandbox=()
[[ $(id -u) == 0 ]] && sandbox=(--no-sandbox)
chromium --headless=new --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --password-store=basic \
  "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1" --proxy-server=http://127.0.0.1:9 \
  --disable-features=OptimizationHints,OptimizationHintsFetching,OptimizationGuideModelDownloading,OptimizationTargetPrediction,NetworkTimeServiceQuerying \
  "${sandbox[@]}" --user-data-dir="$work/chromium" --dump-dom "$url" >/dev/null 2>&1

mkdir -p "$work/firefox"
cp "$here/firefox-offline-user.js" "$work/firefox/user.js"
MOZ_REMOTE_SETTINGS_DEVTOOLS=1 firefox-esr --headless --no-remote --profile "$work/firefox" \
  --screenshot "$work/shot.png" "$url" >/dev/null 2>&1

# The schema without SQLite's own tables, which SQLite creates by itself.
dump() {
  sqlite3 "$1" .schema | grep -v -e '^CREATE TABLE sqlite_sequence' -e '^CREATE TABLE sqlite_stat'
}
chromium_version=$(chromium --version 2>/dev/null | grep -o '[0-9][0-9.]*' | head -1)
firefox_version=$(firefox-esr --version 2>/dev/null | grep -o '[0-9][0-9.a-z]*' | head -1)
{
  echo "-- Chromium History schema, written by Debian's chromium $chromium_version (tests/urlhistory/capture-schemas.sh)."
  echo "PRAGMA page_size = $(sqlite3 "$work/chromium/Default/History" 'PRAGMA page_size')"";"
  dump "$work/chromium/Default/History"
  sqlite3 "$work/chromium/Default/History" \
    "SELECT 'INSERT INTO meta(key, value) VALUES (' || quote(key) || ', ' || quote(value) || ');' FROM meta"
} >"$here/schemas/chromium-history.sql"
{
  echo "-- Firefox places.sqlite schema, written by Debian's firefox-esr $firefox_version (tests/urlhistory/capture-schemas.sh)."
  echo "PRAGMA page_size = $(sqlite3 "$work/firefox/places.sqlite" 'PRAGMA page_size')"";"
  echo "PRAGMA user_version = $(sqlite3 "$work/firefox/places.sqlite" 'PRAGMA user_version')"";"
  echo "PRAGMA journal_mode = $(sqlite3 "$work/firefox/places.sqlite" 'PRAGMA journal_mode')"";"
  dump "$work/firefox/places.sqlite"
} >"$here/schemas/firefox-places.sql"
echo "wrote $here/schemas/chromium-history.sql and $here/schemas/firefox-places.sql"
