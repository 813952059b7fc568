// SPDX-License-Identifier: Zlib
// A real X display for window tests: an Xvfb server of its own, the program's
// window found on it, real key presses through XTest, screenshots, and the
// close request that a window manager sends; other clients that come and go;
// and a stand-in server that answers, refuses or never answers.
#pragma once

#include "png_out.h"
#include "process.h"

#include <memory>
#include <string>

// Xlib's own types, without its macros, which clash with GoogleTest's names.
struct _XDisplay;
using Window = unsigned long;

// Starts Xvfb on a display that no other server uses; stops it at the end,
// or has its janitor stop it should the test die first. Like a user's
// server (xinit, xvfb-run, a kiosk), it resets when its last client leaves,
// which ends any connection that is opened meanwhile: a test that runs the
// bare program opens its own connection first, as a user's desktop is there
// first. NEVER is for a test that needs otherwise and says why.
class XServer {
public:
    enum Reset : unsigned char { WHEN_THE_LAST_CLIENT_LEAVES, NEVER };
    explicit XServer(Reset reset = WHEN_THE_LAST_CLIENT_LEAVES);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }
    pid_t pid() const { return server_->pid(); }
    // Sends `number` to the server and waits for it to end, as when it is killed;
    // then removes the socket file and lock that a killed server leaves.
    void end(int number);

private:
    Janitor janitor_;
    std::unique_ptr<Process> server_;
    std::string display_;
};

// Whether what the ended Xvfb `server` of `display` kept in /tmp is still
// there: a socket file that nothing listens on, or a lock with its pid.
bool x_server_files_left(const std::string& display, pid_t server);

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

    // Waits up to `timeout` (a patience()) for a mapped top-level window
    // titled `title`; 0 when none came, after saying what the test's processes are doing.
    Window wait_for_window(const std::string& title, Milliseconds timeout);
    // The same without a word when none comes: for a test that expects none.
    Window window_within(const std::string& title, Milliseconds period);
    std::string title(Window window);
    int width(Window window);
    int height(Window window);
    // What the window shows now, read back from the server.
    Picture screenshot(Window window);
    // Gives the window the keyboard focus and puts the pointer over it.
    void focus(Window window);
    void press(unsigned long keysym);
    void release(unsigned long keysym);
    // A press and its release sent together; when it returns, the server has
    // written both to the window's client.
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

// Another client that connects, walks the whole window tree and disconnects,
// again and again, as `xwininfo -root -tree`, `xdotool search`, a panel or a
// screen reader does; each walk is a process of its own, like theirs. When
// it leaves a server with no other client, the server resets.
class WindowTreeWalker {
public:
    explicit WindowTreeWalker(const std::string& display);
    ~WindowTreeWalker();
    WindowTreeWalker(const WindowTreeWalker&) = delete;
    WindowTreeWalker& operator=(const WindowTreeWalker&) = delete;

private:
    pid_t pid_ = -1;
};

// A stand-in X server in a process of its own, on a display number of its
// own: it answers each client's connection setup as a server does, refuses
// it with a reason, or never answers, and then holds the connection until
// it goes away; or it closes the first connection unanswered, as a server
// does that resets just as a client comes, and answers the next. It listens on the abstract Unix socket of its number (where
// Linux clients look first), or on TCP at 127.0.0.1 for a display given as
// "127.0.0.1:N", as a remote or forwarded display is.
class FakeXServer {
public:
    enum Answer : unsigned char { ACCEPTS, REFUSES, NEVER_ANSWERS, RESETS_FIRST };
    enum Reach : unsigned char { LOCAL, TCP };
    explicit FakeXServer(Answer answer = ACCEPTS, Reach reach = LOCAL);
    ~FakeXServer();  // goes away
    FakeXServer(const FakeXServer&) = delete;
    FakeXServer& operator=(const FakeXServer&) = delete;
    const std::string& display() const { return display_; }
    // Closes every client's connection and stops listening, as a server that is shut down.
    void go_away();
    // The reason a refusing server gives.
    static const char* const REASON;

private:
    Janitor janitor_;
    pid_t pid_ = -1;
    std::string display_;
    std::string lock_;  // the lock file that keeps real servers off its number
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
    // Polls screenshots until `accept` takes one or `timeout` (a patience())
    // passes; returns the last, after saying what the program is doing when none was taken.
    template <typename Accept>
    Picture wait_for_screen(Accept accept, Milliseconds timeout);
};

template <typename Accept>
Picture WindowRun::wait_for_screen(Accept accept, Milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Picture shot = desktop.screenshot(window);
    while (!accept(shot)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            say_wait_ran_out("the screen to show what the test waits for", timeout);
            break;
        }
        shot = desktop.screenshot(window);
    }
    return shot;
}
