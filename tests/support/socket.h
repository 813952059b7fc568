// SPDX-License-Identifier: Zlib
// A Unix socket that something listens on, as a compositor's or a display
// server's is.
#pragma once

#include <string>

class ListeningSocket {
public:
    // Binds and listens at `path`; throws when it cannot.
    explicit ListeningSocket(const std::string& path);
    // Stops listening; the name stays in the file system.
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

private:
    int fd_ = -1;
};
