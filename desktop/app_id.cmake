# The one application id: the desktop entry, the AppStream metadata and the
# icons are named after it, the program's resources give it to the windows
# (their Wayland app id, their icon), and the desktop tests look for those
# names.
set(VELMORA_APP_ID org.velmora.Velmora)
