// SPDX-License-Identifier: Zlib
#include "xsession.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

// ---- XServer -----------------------------------------------------------------

XServer::XServer()
{
    // Xvfb picks a free display itself and writes its number to the pipe once
    // it listens; only the writing end goes to Xvfb.
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0 || fcntl(pipe_ends[1], F_SETFD, 0) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Quiet: Xvfb's own notes would bury the test output.
    server_ = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipe_ends[1]), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp", "-noreset"},
        ".", std::vector<std::string>{}, "/dev/null");
    janitor_.kill_if_abandoned(server_->pid());
    close(pipe_ends[1]);
    std::string number;
    pollfd ready = {pipe_ends[0], POLLIN, 0};
    char c;
    while (poll(&ready, 1, 20000) > 0 && read(pipe_ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_ends[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
}

XServer::~XServer()
{
    server_->signal(SIGTERM);
    server_->wait_for_exit(Milliseconds(10000));
}

// ---- XDesktop ------------------------------------------------------------------

static int errors_passed = 0;

static int let_pass(Display*, XErrorEvent*)
{
    ++errors_passed;
    return 0;
}

// Xlib ends the process after this; the janitor of the run then clears up.
static int report_lost_display(Display*)
{
    std::fprintf(stderr, "the X server went away during the test\n");
    return 0;
}

int XDesktop::errors_let_pass()
{
    return errors_passed;
}

XDesktop::XDesktop(const std::string& display)
{
    XSetErrorHandler(let_pass);
    XSetIOErrorHandler(report_lost_display);
    display_ = XOpenDisplay(display.c_str());
    if (display_ == nullptr) throw std::runtime_error("cannot open display " + display);
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display_, &event_base, &error_base, &major, &minor)) {
        throw std::runtime_error("the display has no XTest");
    }
}

XDesktop::~XDesktop()
{
    XCloseDisplay(display_);
}

std::string XDesktop::title(Window window)
{
    char* name = nullptr;
    if (XFetchName(display_, window, &name) == 0 || name == nullptr) return "";
    std::string result = name;
    XFree(name);
    return result;
}

Window XDesktop::wait_for_window(const std::string& wanted, Milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && found == 0; ++i) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable &&
                    title(children[i]) == wanted) {
                    found = children[i];
                }
            }
            if (children != nullptr) XFree(children);
        }
        if (found != 0) return found;
        std::this_thread::sleep_for(Milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}

int XDesktop::width(Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) ? attributes.width : 0;
}

int XDesktop::height(Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) ? attributes.height : 0;
}

// The share of `mask` in `pixel`, scaled to 0..255.
static std::uint8_t channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long top = mask >> shift;
    return std::uint8_t(((pixel & mask) >> shift) * 255 / top);
}

Picture XDesktop::screenshot(Window window)
{
    const int w = width(window);
    const int h = height(window);
    Picture shot(w, h, {0, 0, 0});
    // Read from the root: it holds what the window and its inner window show.
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (image == nullptr) return shot;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const unsigned long p = XGetPixel(image, col, row);
            shot.at(col, row) = {channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)};
        }
    XDestroyImage(image);
    return shot;
}

void XDesktop::focus(Window window)
{
    XWarpPointer(display_, None, window, 0, 0, 0, 0, width(window) / 2, height(window) / 2);
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

static void key(Display* display, unsigned long keysym, bool down)
{
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down ? True : False, CurrentTime);
}

void XDesktop::press(unsigned long keysym)
{
    key(display_, keysym, true);
    XSync(display_, False);
}

void XDesktop::release(unsigned long keysym)
{
    key(display_, keysym, false);
    XSync(display_, False);
}

void XDesktop::tap(unsigned long keysym)
{
    key(display_, keysym, true);
    key(display_, keysym, false);
    XSync(display_, False);
}

void XDesktop::request_close(Window window)
{
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &message);
    XSync(display_, False);
}

// ---- VanishingWindows ------------------------------------------------------------

VanishingWindows::VanishingWindows(const std::string& display)
{
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ != 0) return;
    Display* own = XOpenDisplay(display.c_str());
    if (own == nullptr) _exit(1);
    // A ring of windows, each replaced in turn: always some on the screen,
    // none for long.
    Window ring[32] = {};
    for (unsigned turn = 0;; ++turn) {
        Window& w = ring[turn % 32];
        if (w != 0) XDestroyWindow(own, w);
        w = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 64, 64, 0, 0, 0);
        XStoreName(own, w, "Throwaway");
        XMapWindow(own, w);
        XSync(own, False);
    }
}

VanishingWindows::~VanishingWindows()
{
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

// ---- WindowRun -------------------------------------------------------------------

WindowRun::WindowRun(const std::string& dir)
{
    program = std::make_unique<Process>(program_path(), dir,
                                        std::vector<std::string>{"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11",
                                                                 "SDL_AUDIODRIVER=dummy"});
    janitor.kill_if_abandoned(program->pid());
    window = desktop.wait_for_window("Norvale", Milliseconds(20000));
}
