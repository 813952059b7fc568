// SPDX-License-Identifier: Zlib
// The display the program's window goes to: the X connection that the
// launcher holds while the program runs, and whether a Wayland compositor is there.
#pragma once

#include <string>

struct xcb_connection_t;

// The launcher's own client connection to an X display. An X server resets
// when its last client leaves, and SDL 1.2 opens a connection and closes it
// before it opens the one it keeps: where the program would be the only
// client (xinit, a kiosk, xvfb-run, CI), that reset would kill its window.
// Held from before the program starts until it has ended, this connection
// keeps the server from resetting, and its end tells that the server went.
class XConnection {
public:
    XConnection() = default;
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    // Connects to `display` (as DISPLAY names it), close-on-exec, giving its
    // server `patience_ms` to answer; "" once connected, else the reason in
    // words for the one line: no server there, the server's refusal, no
    // answer, or a name the X library does not read.
    std::string open(const std::string& display, int patience_ms);

    // Whether the server has closed the connection, as it does when it goes
    // away or resets, allowing it `patience_ms` to do so: a server that shuts
    // down closes its clients' connections one after another.
    bool lost(int patience_ms);

private:
    xcb_connection_t* connection_ = nullptr;
};

// Whether a compositor accepts on the Wayland socket `display` (a name in
// XDG_RUNTIME_DIR, or a path); false otherwise.
bool wayland_display_present(const std::string& display);
