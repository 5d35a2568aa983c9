#!/usr/bin/env bash
# Captures the history schemas of Debian's chromium, firefox-esr, falkon,
# qutebrowser, epiphany-browser (GNOME Web) and luakit into schemas/ beside this
# script, from databases the real browsers write after one visit of a page
# served on 127.0.0.1. The tests' fixtures and the benchmark's generator
# build their databases from these files. Run it again after a browser
# upgrade.
#
# As root it runs in a network namespace of its own where only loopback
# exists; the browsers' offline settings keep them on 127.0.0.1 either way.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ $(id -u) == 0 && -z ${CAPTURE_OFFLINE:-} ]] && unshare -n true 2>/dev/null; then
  exec env CAPTURE_OFFLINE=1 unshare -n "$0" "$@"
fi
[[ -n ${CAPTURE_OFFLINE:-} ]] && ip link set lo up

work=$(mktemp -d)
pids=()        # started here, stopped by process id
dbus_pid=
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n $dbus_pid ]] && kill "$dbus_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/site" "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
echo '<html><head><title>Schema capture</title></head><body>x</body></html>' >"$work/site/index.html"
port=$((20000 + RANDOM % 20000))
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
pids+=($!)
sleep 1
url="http://127.0.0.1:$port/index.html"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
export XDG_DATA_HOME="$work/home/.local/share" XDG_STATE_HOME="$work/home/.local/state"

# ---- Chromium and Firefox: headless, one page per run -----------------------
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

# ---- Falkon, qutebrowser and GNOME Web: windows on a virtual display --------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$work/display")" XDG_RUNTIME_DIR="$work/runtime"
dbus_pid=$(dbus-daemon --session --fork --nosyslog --print-pid=1 --address="unix:path=$XDG_RUNTIME_DIR/bus")
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
export http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 no_proxy=127.0.0.1
[[ $(id -u) == 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1

# Waits until the database at $1 has a row in table $2 (read only).
await_row() {
  for _ in $(seq 600); do
    [[ $(sqlite3 "file:$1?mode=ro" "SELECT count(*) FROM $2" 2>/dev/null || true) -gt 0 ]] && return 0
    sleep 0.1
  done
  echo "no row in $2 of $1" >&2
  return 1
}

# Falkon sets QTWEBENGINE_CHROMIUM_FLAGS itself; QtWebEngine then splits it at
# every space, so no flag value may hold one.
falkon_profile="$XDG_CONFIG_HOME/falkon/profiles/default"
mkdir -p "$falkon_profile"
cp "$here/falkon-offline-settings.ini" "$falkon_profile/settings.ini"
export QTWEBENGINE_CHROMIUM_FLAGS="--proxy-server=http://127.0.0.1:9 --disable-background-networking --disable-component-update --disable-gpu"
falkon >/dev/null 2>&1 &
falkon_pid=$!
pids+=("$falkon_pid")
# A URL handed over before its window shows would start a second browser.
timeout 60 xdotool search --sync --onlyvisible --pid "$falkon_pid" --class falkon >/dev/null
timeout 60 falkon --current-tab "$url" >/dev/null 2>&1
await_row "$falkon_profile/browsedata.db" history
timeout 60 xdotool search --sync --onlyvisible --pid "$falkon_pid" --class falkon windowfocus --sync key ctrl+q
wait "$falkon_pid"
unset QTWEBENGINE_CHROMIUM_FLAGS

mkdir -p "$XDG_CONFIG_HOME/qutebrowser" "$XDG_DATA_HOME/qutebrowser"
cp "$here/qutebrowser-offline-config.py" "$XDG_CONFIG_HOME/qutebrowser/config.py"
cp "$here/qutebrowser-offline-state" "$XDG_DATA_HOME/qutebrowser/state"
qutebrowser >/dev/null 2>&1 &
qutebrowser_pid=$!
pids+=("$qutebrowser_pid")
# It records its start page once it takes commands; a command sent before
# would start a second browser.
await_row "$XDG_DATA_HOME/qutebrowser/history.sqlite" "History WHERE url = 'about:blank'"
timeout 60 qutebrowser ":open $url" >/dev/null 2>&1
await_row "$XDG_DATA_HOME/qutebrowser/history.sqlite" "History WHERE url = '$url'"
timeout 60 qutebrowser ':quit' >/dev/null 2>&1
wait "$qutebrowser_pid"

# GNOME Web reads its settings through GLib's keyfile backend, and takes the
# proxy only from the environment (set above).
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
cp "$here/gnome-web-offline.keyfile" "$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
GSETTINGS_BACKEND=keyfile epiphany "$url" >/dev/null 2>&1 &
gnome_web_pid=$!
pids+=("$gnome_web_pid")
gnome_web_db="$XDG_DATA_HOME/epiphany/ephy-history.db"
await_row "$gnome_web_db" "urls WHERE url = '$url' AND last_visit_time > 0"
xdotool search --sync --onlyvisible --pid "$gnome_web_pid" --class epiphany windowfocus --sync key ctrl+q
wait "$gnome_web_pid"

# luakit starts on about:blank with the tests' userconf.lua; ZQ quits it.
mkdir -p "$XDG_CONFIG_HOME/luakit"
cp "$here/luakit-offline-userconf.lua" "$XDG_CONFIG_HOME/luakit/userconf.lua"
luakit "$url" >/dev/null 2>&1 &
luakit_pid=$!
pids+=("$luakit_pid")
luakit_db="$XDG_DATA_HOME/luakit/history.db"
await_row "$luakit_db" "history WHERE uri = '$url' AND title IS NOT NULL"
xdotool search --sync --onlyvisible --pid "$luakit_pid" --class luakit windowfocus --sync key Escape shift+z shift+q
wait "$luakit_pid"

# ---- The schema files ---------------------------------------------------------
# The schema without SQLite's own tables, which SQLite creates by itself.
dump() {
  sqlite3 "$1" .schema | grep -v -e '^CREATE TABLE sqlite_sequence' -e '^CREATE TABLE sqlite_stat'
}
pragma() {
  echo "PRAGMA $2 = $(sqlite3 "$1" "PRAGMA $2");"
}
version() {
  "$1" --version 2>/dev/null | grep -o '[0-9][0-9.a-z]*' | head -1
}
header() {
  echo "-- $1 schema, written by Debian's $2 $(version "$2") (tests/urlhistory/capture-schemas.sh)."
}
{
  header "Chromium History" chromium
  pragma "$work/chromium/Default/History" page_size
  dump "$work/chromium/Default/History"
  sqlite3 "$work/chromium/Default/History" \
    "SELECT 'INSERT INTO meta(key, value) VALUES (' || quote(key) || ', ' || quote(value) || ');' FROM meta"
} >"$here/schemas/chromium-history.sql"
{
  header "Firefox places.sqlite" firefox-esr
  for p in page_size user_version journal_mode; do pragma "$work/firefox/places.sqlite" "$p"; done
  dump "$work/firefox/places.sqlite"
} >"$here/schemas/firefox-places.sql"
{
  header "Falkon browsedata.db" falkon
  for p in page_size journal_mode; do pragma "$falkon_profile/browsedata.db" "$p"; done
  dump "$falkon_profile/browsedata.db"
} >"$here/schemas/falkon-browsedata.sql"
qutebrowser_db="$XDG_DATA_HOME/qutebrowser/history.sqlite"
{
  header "qutebrowser history.sqlite" qutebrowser
  for p in page_size user_version journal_mode; do pragma "$qutebrowser_db" "$p"; done
  dump "$qutebrowser_db"
  sqlite3 "$qutebrowser_db" \
    "SELECT 'INSERT INTO CompletionMetaInfo(key, value) VALUES (' || quote(key) || ', ' || quote(value) || ');' FROM CompletionMetaInfo"
} >"$here/schemas/qutebrowser-history.sql"
{
  header "GNOME Web ephy-history.db" epiphany
  for p in page_size user_version journal_mode; do pragma "$gnome_web_db" "$p"; done
  dump "$gnome_web_db"
} >"$here/schemas/gnome-web-history.sql"
{
  header "luakit history.db" luakit
  pragma "$luakit_db" page_size
  dump "$luakit_db"
} >"$here/schemas/luakit-history.sql"
echo "wrote chromium-history.sql, firefox-places.sql, falkon-browsedata.sql, qutebrowser-history.sql, gnome-web-history.sql and luakit-history.sql in $here/schemas"
