// SPDX-License-Identifier: Zlib
#include "xsession.h"

#include "scratch.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

// ---- XServer -----------------------------------------------------------------

static std::string socket_file_of(const std::string& display)
{
    return "/tmp/.X11-unix/X" + display.substr(1);
}

static std::string lock_file_of(const std::string& display)
{
    return "/tmp/.X" + display.substr(1) + "-lock";
}

// Whether `path` is a socket file that no server listens on any more; one
// that a new server on the same number listens on is not.
static bool nothing_listens_on(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    const bool refused =
        connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    close(probe);
    return refused;
}

// Whether the lock of `display` names `server`.
static bool locked_by(const std::string& display, pid_t server)
{
    const std::string lock = read_file(lock_file_of(display));
    return !lock.empty() && std::atoi(lock.c_str()) == server;
}

XServer::XServer(Reset reset)
{
    // Xvfb picks a free display itself and writes its number to the pipe once
    // it listens; only the writing end goes to Xvfb.
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0 || fcntl(pipe_ends[1], F_SETFD, 0) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> command = {"Xvfb", "-displayfd", std::to_string(pipe_ends[1]), "-screen", "0",
                                        "1024x768x24", "-nolisten", "tcp"};
    if (reset == NEVER) command.emplace_back("-noreset");
    // Quiet: Xvfb's own notes would bury the test output.
    server_ = std::make_unique<Process>(command, ".", std::vector<std::string>{}, "/dev/null");
    janitor_.kill_if_abandoned(server_->pid());
    close(pipe_ends[1]);
    std::string number;
    const Deadline deadline(SERVER_UP);
    pollfd ready = {pipe_ends[0], POLLIN, 0};
    char c;
    while (poll(&ready, 1, int(deadline.left().count())) > 0 && read(pipe_ends[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipe_ends[0]);
    if (number.empty()) {
        say_wait_ran_out("Xvfb to listen", deadline.allowed());
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;
    // What a killed Xvfb leaves; the socket first, while the lock still keeps
    // other servers off the number.
    janitor_.remove_if_abandoned(socket_file_of(display_));
    janitor_.remove_if_abandoned(lock_file_of(display_));
}

XServer::~XServer()
{
    if (server_->running()) end(SIGTERM);
}

// A killed Xvfb leaves its socket file and its lock.
void XServer::end(int number)
{
    server_->signal(number);
    if (!server_->wait_for_exit(patience(PROGRAM_ENDS))) return;
    if (nothing_listens_on(socket_file_of(display_))) unlink(socket_file_of(display_).c_str());
    if (locked_by(display_, server_->pid())) unlink(lock_file_of(display_).c_str());
}

bool x_server_files_left(const std::string& display, pid_t server)
{
    return nothing_listens_on(socket_file_of(display)) || locked_by(display, server);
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

// The count covers the whole process and nothing here resets it, so a test interested in its own
// errors compares two readings.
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
    // A window without a name and one that is already gone both give the empty string.
    if (XFetchName(display_, window, &name) == 0 || name == nullptr) return "";
    std::string result = name;
    XFree(name);
    return result;
}

Window XDesktop::wait_for_window(const std::string& wanted, Milliseconds timeout)
{
    const Window found = window_within(wanted, timeout);
    if (found == 0) say_wait_ran_out("a window titled " + wanted, timeout);
    return found;
}

Window XDesktop::window_within(const std::string& wanted, Milliseconds timeout)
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
    // Without a set bit the shift loop below would never end.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long top = mask >> shift;
    // Dividing by the largest channel value makes full intensity 255 at any depth: 16 under a
    // 5-bit mask gives 16 * 255 / 31 = 131.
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
    // The rectangle must lie within the root. Otherwise the server reports an error, the image is
    // null and the caller gets a black picture of the window's size.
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
    // XTest keys go to the focused window, and without a window manager the focus has to be set by
    // hand.
    XWarpPointer(display_, None, window, 0, 0, 0, 0, width(window) / 2, height(window) / 2);
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

static void key(Display* display, unsigned long keysym, bool down)
{
    // XTest wants a keycode and no modifier is added, so a keysym that needs Shift arrives as the
    // plain key. The last argument is a delay, and CurrentTime is 0.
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
    // The server flushes every client's output before it reads another
    // request of ours: once this answer comes, the program has both events.
    XSync(display_, False);
}

void XDesktop::request_close(Window window)
{
    // This is the message a window manager sends for its close button, so the program can shut
    // down by itself. With an empty event mask it goes to the client that created the window.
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
    close_range(3, ~0U, 0);  // nothing of the test's, no janitor's pipe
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
    // The child's loop has no end, so it is killed, then reaped to leave no zombie.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

// ---- WindowTreeWalker ----------------------------------------------------------------

// Xlib ends a client whose server goes; a walk cut short by a reset just ends.
static int end_the_walk(Display*)
{
    _exit(1);
}

static void walk(Display* display, Window window)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return;
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) XFree(name);
        walk(display, children[i]);
    }
    if (children != nullptr) XFree(children);
}

// One walk, in a process of its own that dies with its parent.
[[noreturn]] static void walk_once(const std::string& display)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    XSetIOErrorHandler(end_the_walk);
    XSetErrorHandler(let_pass);
    Display* own = XOpenDisplay(display.c_str());
    if (own == nullptr) _exit(1);
    walk(own, DefaultRootWindow(own));
    XCloseDisplay(own);
    _exit(0);
}

WindowTreeWalker::WindowTreeWalker(const std::string& display)
{
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ != 0) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != test) _exit(0);
    // Nothing of the test's: a copy of a janitor's pipe would keep that janitor waiting.
    close_range(3, ~0U, 0);
    for (;;) {
        const pid_t one = fork();
        if (one == 0) walk_once(display);
        if (one > 0) waitpid(one, nullptr, 0);
    }
}

WindowTreeWalker::~WindowTreeWalker()
{
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

// ---- FakeXServer --------------------------------------------------------------------

const char* const FakeXServer::REASON = "Authorization required, but no authorization protocol specified";

namespace {

// A 16- or 32-bit number at `at` in the byte order the client chose.
void put(std::vector<unsigned char>& reply, size_t at, unsigned long value, int bytes, bool big_endian)
{
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (big_endian ? bytes - 1 - i : i);
        reply[at + size_t(i)] = static_cast<unsigned char>(value >> shift);
    }
}

// The reply to a connection setup whose first byte was `order` ('B' or 'l').
std::vector<unsigned char> setup_reply(FakeXServer::Answer answer, char order)
{
    const bool big = order == 'B';
    if (answer == FakeXServer::REFUSES) {
        const size_t length = std::strlen(FakeXServer::REASON), padded = (length + 3) / 4 * 4;
        std::vector<unsigned char> reply(8 + padded, 0);
        reply[1] = static_cast<unsigned char>(length);
        put(reply, 2, 11, 2, big);
        put(reply, 6, padded / 4, 2, big);
        std::memcpy(reply.data() + 8, FakeXServer::REASON, length);
        return reply;
    }
    // Success, with no vendor, no pixmap format and no screen: all a client
    // needs to be connected.
    std::vector<unsigned char> reply(40, 0);
    reply[0] = 1;
    put(reply, 2, 11, 2, big);        // protocol 11.0
    put(reply, 6, 8, 2, big);         // 32 more bytes
    put(reply, 16, 0x1fffff, 4, big); // the resource ids the client may make
    put(reply, 26, 0xffff, 2, big);   // the longest request
    reply[34] = 8;                    // keycodes 8 to 255
    reply[35] = 255;
    return reply;
}

// The stand-in server's whole life: answer each client once, hold it until it goes.
[[noreturn]] void serve(int listener, FakeXServer::Answer answer)
{
    std::vector<pollfd> watched = {{listener, POLLIN, 0}};
    std::vector<bool> answered = {true};
    bool reset = answer != FakeXServer::RESETS_FIRST;
    for (;;) {
        if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) _exit(1);
        if (watched[0].revents & POLLIN) {
            const int client = accept(listener, nullptr, nullptr);
            if (client >= 0) {
                watched.push_back({client, POLLIN, 0});
                answered.push_back(answer == FakeXServer::NEVER_ANSWERS);
            }
        }
        for (size_t i = 1; i < watched.size(); ++i) {
            if ((watched[i].revents & (POLLIN | POLLHUP)) == 0) continue;
            char request[4096];
            const ssize_t got = read(watched[i].fd, request, sizeof request);
            if (got <= 0 || !reset) {
                reset = true;
                close(watched[i].fd);
                watched.erase(watched.begin() + long(i));
                answered.erase(answered.begin() + long(i));
                --i;
            } else if (!answered[i]) {
                const std::vector<unsigned char> reply = setup_reply(answer, request[0]);
                if (write(watched[i].fd, reply.data(), reply.size()) < 0) continue;
                answered[i] = true;
            }
        }
    }
}

// A listening socket at `address`, or -1 when the name or port is taken.
int listening_at(const sockaddr* address, socklen_t length)
{
    const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, address, length) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FakeXServer::FakeXServer(Answer answer, Reach reach)
{
    int listener = -1;
    // Numbers of their own for tests running at once, apart from those that
    // the launcher's tests take for a display with no server.
    for (int number = 500 + getpid() % 400; listener < 0 && number < 6000; ++number) {
        const std::string n = std::to_string(number);
        if (reach == TCP) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            listener = listening_at(reinterpret_cast<sockaddr*>(&address), sizeof address);
            display_ = "127.0.0.1:" + n;
            continue;
        }
        // The lock file that real servers take first keeps them off this number.
        lock_ = lock_file_of(":" + n);
        const int lock = open(lock_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (lock < 0) continue;
        char pid[16];
        const int length = std::snprintf(pid, sizeof pid, "%10d\n", int(getpid()));
        const bool written = write(lock, pid, size_t(length)) == length;
        close(lock);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = socket_file_of(":" + n);
        name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
        if (written) {
            listener = listening_at(reinterpret_cast<sockaddr*>(&address),
                                    socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
        }
        if (listener < 0) unlink(lock_.c_str());
        display_ = ":" + n;
    }
    if (listener < 0) throw std::runtime_error("no display number for a fake X server");
    if (reach == TCP) lock_.clear();
    if (!lock_.empty()) janitor_.remove_if_abandoned(lock_);
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != test) _exit(0);
        // Nothing of the test's but the socket: a copy of a janitor's pipe
        // would keep that janitor waiting.
        const int kept = 3;
        if (listener != kept && dup2(listener, kept) != kept) _exit(1);
        close_range(kept + 1, ~0U, 0);
        serve(kept, answer);
    }
    close(listener);
}

FakeXServer::~FakeXServer()
{
    go_away();
}

void FakeXServer::go_away()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (!lock_.empty()) unlink(lock_.c_str());
    lock_.clear();
}

// ---- WindowRun -------------------------------------------------------------------

WindowRun::WindowRun(const std::string& dir)
{
    program = std::make_unique<Process>(program_path(), dir,
                                        std::vector<std::string>{"DISPLAY=" + server.display(), "SDL_VIDEODRIVER=x11",
                                                                 "SDL_AUDIODRIVER=dummy"});
    janitor.kill_if_abandoned(program->pid());
    window = desktop.wait_for_window("Norvale", patience(PROGRAM_UP));
}
