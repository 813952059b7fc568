// SPDX-License-Identifier: Zlib
// A real X display for window tests: an Xvfb server of its own, the program's
// window found on it, real key presses through XTest, screenshots, and the
// close request that a window manager sends.
#pragma once

#include "png_out.h"
#include "process.h"

#include <memory>
#include <string>

// Xlib's own types, without its macros, which clash with GoogleTest's names.
struct _XDisplay;
using Window = unsigned long;

// Starts Xvfb on a display that no other server uses; stops it at the end,
// or has its janitor stop it should the test die first.
class XServer {
public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }
    pid_t pid() const { return server_->pid(); }

private:
    Janitor janitor_;
    std::unique_ptr<Process> server_;
    std::string display_;
};

// A client connection to a display, as a user's desktop would drive a window.
// An X error (a window gone between being listed and being asked about, as
// sdl12-compat's throwaway windows are) is let pass rather than ending the
// process, as Xlib's own handler would; a request about a vanished window
// then answers 0 or an empty result.
class XDesktop {
public:
    explicit XDesktop(const std::string& display);
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // Waits for a mapped top-level window titled `title`; 0 when none came in time.
    Window wait_for_window(const std::string& title, Milliseconds timeout);
    std::string title(Window window);
    int width(Window window);
    int height(Window window);
    // What the window shows now, read back from the server.
    Picture screenshot(Window window);
    // Gives the window the keyboard focus and puts the pointer over it.
    void focus(Window window);
    void press(unsigned long keysym);
    void release(unsigned long keysym);
    // A press and its release sent together, so both land between two frames.
    void tap(unsigned long keysym);
    // The WM_DELETE_WINDOW request of the WM_PROTOCOLS protocol.
    void request_close(Window window);
    // How many X errors have been let pass in this process so far.
    static int errors_let_pass();

private:
    _XDisplay* display_ = nullptr;
};

// Another client that makes, maps and destroys top-level windows as fast as
// it can, in a process of its own, until this is destroyed.
class VanishingWindows {
public:
    explicit VanishingWindows(const std::string& display);
    ~VanishingWindows();
    VanishingWindows(const VanishingWindows&) = delete;
    VanishingWindows& operator=(const VanishingWindows&) = delete;

private:
    pid_t pid_ = -1;
};

// The program running on a display of its own, in a directory of its own.
// Should the test die before its end, the janitor ends the program and
// removes the directories the test hands it.
struct WindowRun {
    Janitor janitor;
    XServer server;
    XDesktop desktop{server.display()};
    std::unique_ptr<Process> program;
    Window window = 0;

    // Starts the program in `dir` and waits for its window; window stays 0 if it never came.
    explicit WindowRun(const std::string& dir);
    // Polls screenshots until `accept` takes one or `timeout` passes; returns the last.
    template <typename Accept>
    Picture wait_for_screen(Accept accept, Milliseconds timeout);
};

template <typename Accept>
Picture WindowRun::wait_for_screen(Accept accept, Milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Picture shot = desktop.screenshot(window);
    while (!accept(shot) && std::chrono::steady_clock::now() < deadline) {
        shot = desktop.screenshot(window);
    }
    return shot;
}
