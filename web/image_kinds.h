// SPDX-License-Identifier: Zlib
// SDL_image 1.2's tests of what kind of image a file holds, over an
// SDL_RWops, for the kinds that the browser build can decode (BMP, JPEG, PNG,
// PNM) and GIF, which the image guard refuses: each reads from where the
// source stands and goes back there. The browser build's SDL_image has none
// of them (sdl_image_gaps.cpp), and the web tests hold these to SDL_image's
// own on the desktop.
#pragma once

#include <SDL/SDL.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace image_kinds {

// ---- Reading ahead -----------------------------------------------------------

// The `count` bytes from where `source` stands; false when the file ends first.
inline bool peek(SDL_RWops* source, unsigned char* into, size_t count)
{
    const long start = SDL_RWtell(source);
    const bool whole = long(source->read(source, into, 1, count)) == long(count);
    SDL_RWseek(source, start, RW_SEEK_SET);
    return whole;
}

inline bool starts_with(SDL_RWops* source, const char* text, size_t at = 0)
{
    const size_t count = std::strlen(text);
    unsigned char bytes[32];
    return at + count <= sizeof bytes && peek(source, bytes, at + count) && std::memcmp(bytes + at, text, count) == 0;
}

// A JPEG file's markers from the start on, each whole, up to the first
// start of scan.
inline bool jpeg_markers_whole(SDL_RWops* source)
{
    const long start = SDL_RWtell(source);
    unsigned char marker[4];
    bool jpeg = long(source->read(source, marker, 2, 1)) == 1 && marker[0] == 0xFF && marker[1] == 0xD8;
    while (jpeg) {
        if (long(source->read(source, marker, 1, 2)) != 2 || marker[0] != 0xFF) {
            jpeg = false;
        } else if (marker[1] == 0xFF) {
            SDL_RWseek(source, -1, RW_SEEK_CUR);  // padding
        } else if (marker[1] == 0xD9) {
            break;  // the end of the image
        } else if (marker[1] >= 0xD0 && marker[1] < 0xD9) {
            // markers of no length
        } else if (long(source->read(source, marker + 2, 1, 2)) != 2) {
            jpeg = false;
        } else {
            const long here = SDL_RWtell(source);
            const long length = (marker[2] << 8) + marker[3];
            if (SDL_RWseek(source, length - 2, RW_SEEK_CUR) != here + length - 2) jpeg = false;
            if (marker[1] == 0xDA) break;  // the start of scan
        }
    }
    SDL_RWseek(source, start, RW_SEEK_SET);
    return jpeg;
}

// ---- The kinds -----------------------------------------------------------------

inline bool is_bmp(SDL_RWops* source)
{
    return starts_with(source, "BM");
}

inline bool is_gif(SDL_RWops* source)
{
    return starts_with(source, "GIF87a") || starts_with(source, "GIF89a");
}

inline bool is_jpg(SDL_RWops* source)
{
    return jpeg_markers_whole(source);
}

inline bool is_png(SDL_RWops* source)
{
    return starts_with(source, "\x89PNG");
}

inline bool is_pnm(SDL_RWops* source)
{
    unsigned char magic[2];
    return peek(source, magic, sizeof magic) && magic[0] == 'P' && magic[1] >= '1' && magic[1] <= '6';
}

}  // namespace image_kinds
