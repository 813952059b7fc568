// SPDX-License-Identifier: Zlib
// Input safety: what stands between the program and what it is handed. A
// name can stand for a pipe, a device or a directory; an image file can be
// made to hang SDL_image 1.2, to crash it, or to take gigabytes of memory;
// and the libraries under the program write to stderr, though it is silent.
// It knows nothing of tiles, maps or the frame loop.
#pragma once

#include <SDL/SDL.h>

#include <cstdio>

// The widest and the tallest sheet taken, in pixels. The program uses the top
// left 240 x 240; the decoded sheet and its display-format copy then take at
// most 32 MiB together.
constexpr long LARGEST_SHEET_SIDE = 2048;

// The longest sheet file taken, in bytes: room for a 2048 x 2048 picture
// stored without compression, and a bound on the decoder that reads a whole
// file into memory.
constexpr long LARGEST_SHEET_FILE = 24L * 1024 * 1024;

// Opens `filename` for reading when it is a regular file once symlinks are
// followed, and never blocks on the way; the descriptor, or -1 when the file is
// missing, unreadable or anything else (a pipe, a socket, a device, a
// directory). The caller closes it.
int open_regular_file(const char* filename);

// True when the image that `image` holds, read from its start, is one that
// SDL_image 1.2 must not be handed: a file it could hang or crash on, one
// that declares a picture larger than LARGEST_SHEET_SIDE, or one whose
// structure would cost its decoder more than a sheet's worth of time or
// memory (docs/sheets.md); false when it can decode it or will simply refuse
// it. Leaves the position anywhere.
bool is_unsafe_image(SDL_RWops* image);

// Opens the image file `filename` for IMG_Load_RW: a regular file of at most
// LARGEST_SHEET_FILE bytes that is_unsafe_image accepts, at its start; null
// otherwise. SDL_RWclose (or IMG_Load_RW with freesrc) closes it. The decoder
// reads through this same open file, so a name swapped after the checks
// changes nothing.
SDL_RWops* open_image(const char* filename);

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
