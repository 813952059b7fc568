// SPDX-License-Identifier: Zlib
// Whether a display server is there, asked the way its clients reach it.
#pragma once

#include <string>

enum class DisplayState { PRESENT, ABSENT, UNKNOWN };

// For a local X display (":N", ":N.S", "unix:N"): PRESENT when something
// accepts on its socket, the file in /tmp/.X11-unix or the abstract one of
// the same name that servers on Linux also listen on; ABSENT when neither
// does. UNKNOWN for a display on another host, or one this cannot read.
DisplayState x_display_state(const std::string& display);

// Which server listens on a local X display: a name for its socket (the
// file's device, inode and change time, or "abstract"), so that a server started later on
// the same number is told from the first; "" when none does or it cannot be
// told (another host).
std::string x_server_identity(const std::string& display);

// Whether the server `identity` names has left `display` (gone, or another in
// its place), allowing it `patience_ms` to finish going: a server that shuts
// down closes its clients' connections before its own socket.
bool x_server_left(const std::string& display, const std::string& identity, int patience_ms);

// PRESENT when a compositor accepts on the Wayland socket `display` (a name
// in XDG_RUNTIME_DIR, or a path); ABSENT otherwise.
DisplayState wayland_display_state(const std::string& display);
