// SPDX-License-Identifier: Zlib
// The standard streams. The program writes nothing, yet the libraries under
// it do: libpng warns about a damaged file and ALSA complains of a missing
// sound card on stderr. It knows nothing of tiles, maps or the frame loop.
#pragma once

#include <cstdio>

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no
// file, X connection or library lands on one of them and is taken for stdin,
// stdout or stderr; false when /dev/null could not be opened. It needs no SDL,
// so that the launcher makes sure of them the same way.
bool open_standard_streams();

// While one lives, what the libraries under the program write to stderr
// (libpng's warnings, ALSA's complaints) goes nowhere; stderr comes back when
// it ends. When stderr cannot be moved aside, it stays where it is.
class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    // A plain build moves descriptor 2; a sanitized one swaps the stream.
    [[maybe_unused]] int saved_descriptor_ = -1;
    [[maybe_unused]] std::FILE* saved_stream_ = nullptr;
    [[maybe_unused]] std::FILE* null_stream_ = nullptr;
    bool quiet_ = false;
};
