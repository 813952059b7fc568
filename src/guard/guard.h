// SPDX-License-Identifier: Zlib
// The guard: what stands between the program and the files it is handed. A
// name can stand for a pipe, a device or a directory; an image file can be
// made to hang SDL_image 1.2, to crash it, or to take gigabytes of memory.
// One file a format family (png.cpp, jpeg.cpp, ...) reads what that format
// declares; bounds.h holds every bound. It knows nothing of tiles, maps or
// the frame loop.
#pragma once

#include "bounds.h"

#include <vector>

// Opens `filename` for reading when it is a regular file once symlinks are
// followed, and never blocks on the way; the descriptor, or -1 when the file is
// missing, unreadable or anything else (a pipe, a socket, a device, a
// directory). The caller closes it.
int open_regular_file(const char* filename);

// Reads the image file `filename` once, whole: true, with `contents` holding
// its bytes, for a regular file (open_regular_file) of at most
// LARGEST_SHEET_FILE bytes that could be read to its end; false otherwise.
// Whatever the file becomes after, `contents` is what it held.
bool read_image_file(const char* filename, std::vector<unsigned char>& contents);

// True when `image`, the whole of a file, is one that SDL_image 1.2 must not
// be handed: a file it could hang or crash on, one that declares a picture
// larger than LARGEST_SHEET_SIDE, or one whose structure would cost its
// decoder more than a sheet's worth of time or memory (docs/sheets.md);
// false when it can decode it or will simply refuse it. The decoder is then
// to read these same bytes (SDL_RWFromConstMem), not the file again.
bool is_unsafe_image(const std::vector<unsigned char>& image);
