// SDL_image 1.2's tests of what kind of image a file holds, over an
// SDL_RWops: each reads from where the source stands and goes back there.
// The browser build's SDL_image has none of them (sdl_image_gaps.cpp), and
// the web tests hold these to SDL_image's own on the desktop.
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

inline int little_endian_16(const unsigned char* bytes)
{
    return bytes[0] | bytes[1] << 8;
}

// An icon file's header: reserved 0, the type, and at least one image. A
// header cut short is none here; SDL_image reads on into whatever its stack
// holds, so there a file of fewer than 6 bytes may or may not be one.
inline bool is_icon_of_type(SDL_RWops* source, int type)
{
    unsigned char header[6];
    return peek(source, header, sizeof header) && little_endian_16(header) == 0 &&
           little_endian_16(header + 2) == type && little_endian_16(header + 4) != 0;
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

// An XV thumbnail: "P7 332", and the size after the comments.
inline bool xv_header_whole(SDL_RWops* source)
{
    const long start = SDL_RWtell(source);
    const auto line = [&](std::string& text) {
        text.clear();
        char c;
        while (text.size() < 1024 && long(source->read(source, &c, 1, 1)) == 1) {
            if (c == '\n') return true;
            if (c != '\r') text += c;
        }
        return false;
    };
    std::string text;
    bool xv = false;
    if (line(text) && text.compare(0, 6, "P7 332") == 0) {
        while (line(text) && text.compare(0, 9, "#BUILTIN:") != 0) {
            if (text.compare(0, 16, "#END_OF_COMMENTS") == 0) {
                // What the line does not give stays 0, as in SDL_image.
                int w = 0, h = 0;
                if (line(text)) {
                    (void)std::sscanf(text.c_str(), "%d %d", &w, &h);
                    xv = w >= 0 && h >= 0;
                }
                break;
            }
        }
    }
    SDL_RWseek(source, start, RW_SEEK_SET);
    return xv;
}

// ---- The kinds -----------------------------------------------------------------

inline bool is_bmp(SDL_RWops* source)
{
    return starts_with(source, "BM");
}

inline bool is_cur(SDL_RWops* source)
{
    return is_icon_of_type(source, 2);
}

inline bool is_ico(SDL_RWops* source)
{
    return is_icon_of_type(source, 1);
}

inline bool is_gif(SDL_RWops* source)
{
    return starts_with(source, "GIF87a") || starts_with(source, "GIF89a");
}

inline bool is_jpg(SDL_RWops* source)
{
    return jpeg_markers_whole(source);
}

inline bool is_lbm(SDL_RWops* source)
{
    unsigned char header[12];
    return peek(source, header, sizeof header) && std::memcmp(header, "FORM", 4) == 0 &&
           (std::memcmp(header + 8, "PBM ", 4) == 0 || std::memcmp(header + 8, "ILBM", 4) == 0);
}

// ZSoft, version 5, run-length or no encoding, and a whole 128-byte header.
inline bool is_pcx(SDL_RWops* source)
{
    unsigned char header[128];
    return peek(source, header, sizeof header) && header[0] == 10 && header[1] == 5 && header[2] <= 1;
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

inline bool is_tif(SDL_RWops* source)
{
    unsigned char magic[4];
    return peek(source, magic, sizeof magic) &&
           (std::memcmp(magic, "II\x2A\0", 4) == 0 || std::memcmp(magic, "MM\0\x2A", 4) == 0);
}

// "gimp xcf ", in a header of at least 14 bytes.
inline bool is_xcf(SDL_RWops* source)
{
    unsigned char magic[14];
    return peek(source, magic, sizeof magic) && std::memcmp(magic, "gimp xcf ", 9) == 0;
}

inline bool is_xpm(SDL_RWops* source)
{
    return starts_with(source, "/* XPM */");
}

inline bool is_xv(SDL_RWops* source)
{
    return xv_header_whole(source);
}

// RIFF, WEBP and a lossy VP8 chunk: SDL_image 1.2 as Debian builds it takes
// neither the lossless nor the extended kind.
inline bool is_webp(SDL_RWops* source)
{
    unsigned char magic[20];
    return peek(source, magic, sizeof magic) && std::memcmp(magic, "RIFF", 4) == 0 &&
           std::memcmp(magic + 8, "WEBPVP8 ", 8) == 0;
}

}  // namespace image_kinds
