// SPDX-License-Identifier: Zlib
// The guard: what stands between the program and the files it is handed. A
// name can stand for a pipe, a device or a directory; an image file can be
// made to hang SDL_image 1.2, to crash it, or to take gigabytes of memory.
// One file a format family (png.cpp, jpeg.cpp, ...) reads what that format
// declares; bounds.h holds every bound. It knows nothing of tiles, maps or
// the frame loop.
#pragma once

#include "bounds.h"

#include <SDL/SDL.h>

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
