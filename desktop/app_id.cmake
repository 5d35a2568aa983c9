# The one application id: the desktop entry, the AppStream metadata and the
# icons are named after it, and the desktop tests look for those names.
set(VELMORA_APP_ID org.velmora.Velmora)
