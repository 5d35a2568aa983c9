// Replaced by the window system sources.
