// SPDX-License-Identifier: Zlib
#include "display.h"

#include "names.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// What could be read from `fd` without waiting.
std::string drained(int fd)
{
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(got));
    return text;
}

// How long a server that closes connections before it has answered them is
// taken for one that is resetting: as its last client leaves, a server closes
// the connections that came meanwhile, and it is back a moment later.
const auto RESETTING = std::chrono::milliseconds(1000);
const auto RETRY = std::chrono::milliseconds(50);

// The connecting, on a thread of its own so that a server that accepts and
// never answers (a stalled TCP peer) cannot hold the launcher for ever.
struct Attempt {
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    xcb_connection_t* connection = nullptr;
    std::string reason;  // a refusing server's words, which libxcb writes to stderr
};

// Connects until the server lets the launcher in, refuses it with a reason,
// or has closed the connection unanswered for RESETTING.
void keep_connecting(Attempt& attempt, const std::string& display, int reasons)
{
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
        const std::string reason = drained(reasons);
        const int error = xcb_connection_has_error(connection);
        // A name the library does not read stays so; a closed or refused
        // connection may be a reset under way.
        const bool settled = error == 0 || error == XCB_CONN_CLOSED_PARSE_ERR;
        if (settled || !reason.empty() || std::chrono::steady_clock::now() - began >= RESETTING) {
            const std::lock_guard<std::mutex> hold(attempt.lock);
            attempt.connection = connection;
            attempt.reason = reason;
            attempt.done = true;
            attempt.finished.notify_one();
            return;
        }
        xcb_disconnect(connection);
        std::this_thread::sleep_for(RETRY);
    }
}

// A server's own words, made one line of printable characters: they come
// from outside and must not reach the terminal as commands.
std::string one_printable_line(const std::string& words)
{
    std::string line;
    for (const char c : words) {
        if (c == '\n') {
            if (!line.empty() && line.back() != ' ') line += "; ";
        } else {
            line += c >= ' ' && c <= '~' ? c : '?';
        }
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
    return line;
}

// Why the X library reads no display in `display`. libxcb 1.17 (Debian 13)
// takes "unix:" for the start of a socket's path, so the older "unix:N" no
// longer names display N there, for any client.
std::string unreadable_name(const std::string& display)
{
    const std::string old_local = "unix:";
    const std::string hint = display.compare(0, old_local.size(), old_local) == 0
                                 ? "; " + shown(display.substr(old_local.size() - 1)) + " names the same display"
                                 : "";
    return "this system's X library does not read that name" + hint;
}

// Whether something accepts a connection on the Unix socket `name`.
bool accepts(const std::string& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() > sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.data(), name.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    // Not blocking: a compositor whose queue is full says EAGAIN, and is there.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size());
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 || errno == EAGAIN;
    close(fd);
    return connected;
}

}  // namespace

XConnection::~XConnection()
{
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

std::string XConnection::open(const std::string& display, int patience_ms)
{
    // libxcb writes a server's reason for refusing a client to stderr; it is
    // caught meanwhile, to be said within the one line.
    int reasons[2] = {-1, -1};
    const int own_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (own_stderr >= 0 && pipe2(reasons, O_CLOEXEC | O_NONBLOCK) == 0) {
        dup2(reasons[1], STDERR_FILENO);
        close(reasons[1]);
    }
    const auto attempt = std::make_shared<Attempt>();
    const int reasons_read = reasons[0];
    std::thread([attempt, display, reasons_read] { keep_connecting(*attempt, display, reasons_read); }).detach();
    std::unique_lock<std::mutex> hold(attempt->lock);
    const bool answered =
        attempt->finished.wait_for(hold, std::chrono::milliseconds(patience_ms), [&] { return attempt->done; });
    if (own_stderr >= 0) {
        dup2(own_stderr, STDERR_FILENO);
        close(own_stderr);
    }
    const std::string cannot = "cannot open display " + shown(display) + ": ";
    // Unanswered, the thread is left waiting, with the pipe, to the end of the process.
    if (!answered) return cannot + "its X server did not answer within " + std::to_string(patience_ms / 1000) + " s";
    if (reasons_read >= 0) close(reasons_read);
    connection_ = attempt->connection;
    const std::string reason = one_printable_line(attempt->reason);
    if (xcb_connection_has_error(connection_) == 0) {
        // The program gets no copy: its window must not keep the launcher's connection.
        fcntl(xcb_get_file_descriptor(connection_), F_SETFD, FD_CLOEXEC);
        return "";
    }
    const int error = xcb_connection_has_error(connection_);
    xcb_disconnect(connection_);
    connection_ = nullptr;
    if (!reason.empty()) return cannot + "its X server refused the connection (" + reason + ")";
    if (error == XCB_CONN_CLOSED_PARSE_ERR) return cannot + unreadable_name(display);
    return cannot + "no X server there";
}

bool XConnection::lost(int patience_ms)
{
    if (connection_ == nullptr) return false;
    pollfd end = {xcb_get_file_descriptor(connection_), POLLIN, 0};
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
    for (;;) {
        // Events come unasked for (MappingNotify goes to every client): read past them.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
        if (xcb_connection_has_error(connection_) != 0) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        poll(&end, 1, int(left.count()));
    }
}

bool wayland_display_present(const std::string& display)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string socket = !display.empty() && display[0] == '/'
                                   ? display
                                   : std::string(runtime == nullptr ? "/nonexistent" : runtime) + "/" + display;
    return accepts(socket);
}
