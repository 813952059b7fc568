// SPDX-License-Identifier: Zlib
#include "socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <stdexcept>

ListeningSocket::ListeningSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that exactly fills sun_path is refused too, because copy() writes no terminator and
    // the zeroed address must have a byte left to supply it.
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
    path.copy(address.sun_path, path.size());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 1) != 0) {
        // The destructor does not run when the constructor throws, so the descriptor is closed
        // here.
        if (fd_ >= 0) close(fd_);
        throw std::runtime_error("cannot listen on " + path);
    }
}

ListeningSocket::~ListeningSocket()
{
    close(fd_);
}
