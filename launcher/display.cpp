// SPDX-License-Identifier: Zlib
#include "display.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Whether something accepts a connection on the Unix socket `name`; a name
// that starts with '\0' is in the abstract namespace (Linux).
bool accepts(const std::string& name)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() > sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.data(), name.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    // Not blocking: a server whose queue is full says EAGAIN, and is there.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size());
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 || errno == EAGAIN;
    close(fd);
    return connected;
}

bool all_digits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// When the file `file` describes was made (its status last changed), as precisely as the system says.
std::string made_at(const struct stat& file)
{
#ifdef __linux__
    return std::to_string(file.st_ctim.tv_sec) + "." + std::to_string(file.st_ctim.tv_nsec);
#else
    return std::to_string(file.st_ctime);
#endif
}

// The socket of a local X display, "/tmp/.X11-unix/XN"; "" for any other display.
std::string local_x_socket(const std::string& display)
{
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos) return "";
    const std::string host = display.substr(0, colon);
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if ((host != "" && host != "unix") || !all_digits(number)) return "";
    return "/tmp/.X11-unix/X" + number;
}

}  // namespace

DisplayState x_display_state(const std::string& display)
{
    const std::string socket = local_x_socket(display);
    if (socket.empty()) return DisplayState::UNKNOWN;
    if (accepts(socket) || accepts(std::string(1, '\0') + socket)) return DisplayState::PRESENT;
    return DisplayState::ABSENT;
}

std::string x_server_identity(const std::string& display)
{
    const std::string socket = local_x_socket(display);
    if (socket.empty()) return "";
    struct stat file;
    if (accepts(socket) && stat(socket.c_str(), &file) == 0) {
        // Inodes are reused at once; with the time of the file's making, a new server's is another.
        return std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino) + ":" + made_at(file);
    }
    return accepts(std::string(1, '\0') + socket) ? "abstract" : "";
}

DisplayState wayland_display_state(const std::string& display)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string socket = !display.empty() && display[0] == '/'
                                   ? display
                                   : std::string(runtime == nullptr ? "/nonexistent" : runtime) + "/" + display;
    return accepts(socket) ? DisplayState::PRESENT : DisplayState::ABSENT;
}

bool x_server_left(const std::string& display, const std::string& identity, int patience_ms)
{
    const int step_ms = 20;
    for (int waited = 0;; waited += step_ms) {
        if (x_server_identity(display) != identity) return true;
        if (waited >= patience_ms) return false;
        usleep(step_ms * 1000);
    }
}
