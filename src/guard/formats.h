// SPDX-License-Identifier: Zlib
// What the guard's format files share, and nothing outside the guard uses:
// the file's bytes and a walk through them, its numbers in either byte order, the test of a
// declared size, and each format's verdict.
#pragma once

#include "bounds.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace guard {

// A place in the file as the file gives it, as Bytes and Walk take it; -1,
// which they never read, for one past what a long holds (2 GiB on 32-bit
// systems), which lies past the end of any sheet taken anyway.
inline long file_offset(std::uint64_t value)
{
    return value <= std::uint64_t(std::numeric_limits<long>::max()) ? long(value) : -1;
}

// The file's bytes, as read once into memory, at a given place.
class Bytes {
public:
    Bytes(const unsigned char* data, long size) : data_(data), size_(size) {}
    long size() const { return size_; }
    // The `count` bytes at `at`; false when the file ends first.
    bool read(long at, unsigned char* into, long count) const
    {
        if (at < 0 || count < 0 || size_ - at < count) return false;
        std::copy(data_ + at, data_ + at + count, into);
        return true;
    }
    // The byte at `at`, which is inside the file.
    unsigned char operator[](long at) const { return data_[at]; }

private:
    const unsigned char* data_;
    long size_;
};

// Reads on through the file from a place.
class Walk {
public:
    Walk(const Bytes& file, long at) : file_(file), next_(at) {}
    long at() const { return next_; }
    // The next byte; false at the end.
    bool byte(unsigned char& into)
    {
        if (next_ < 0 || next_ >= file_.size()) return false;
        into = file_[next_++];
        return true;
    }
    // The next `count` bytes; false when the file ends first.
    bool take(unsigned char* into, long count)
    {
        if (!file_.read(next_, into, count)) return false;
        next_ += count;
        return true;
    }
    // Passes over `count` bytes; false when the file ends first.
    bool skip(long count)
    {
        if (count < 0 || file_.size() - next_ < count) return false;
        next_ += count;
        return true;
    }

private:
    const Bytes& file_;
    long next_;
};

// True when `bytes` begin with the characters of `text`.
inline bool starts_with(const unsigned char* bytes, const char* text)
{
    for (; *text != '\0'; ++bytes, ++text) {
        if (*bytes != static_cast<unsigned char>(*text)) return false;
    }
    return true;
}

inline std::uint32_t le16(const unsigned char* b) { return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8; }
inline std::uint32_t be16(const unsigned char* b) { return std::uint32_t(b[0]) << 8 | std::uint32_t(b[1]); }
inline std::uint32_t le32(const unsigned char* b) { return le16(b) | le16(b + 2) << 16; }
inline std::uint32_t be32(const unsigned char* b) { return be16(b) << 16 | be16(b + 2); }
inline std::int32_t signed32(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Sides are compared by size: a decoder takes a negative one as a flip or refuses it.
inline bool sides_fit(std::int64_t width, std::int64_t height)
{
    const auto fits = [](std::int64_t side) { return side >= -LARGEST_SHEET_SIDE && side <= LARGEST_SHEET_SIDE; };
    return fits(width) && fits(height);
}

// Each format's verdict on a file that its reader in SDL_image claims: true
// when that reader may decode it, false when it must not.
bool png_fits(const Bytes& file);   // png.cpp
bool bmp_fits(const Bytes& file);   // bmp.cpp, with ICO and CUR
bool icon_fits(const Bytes& file);  // bmp.cpp
bool jpeg_fits(const Bytes& file);  // jpeg.cpp
bool pnm_fits(const Bytes& file);   // pnm.cpp
bool tiff_fits(const Bytes& file);  // tiff.cpp
bool xv_fits(const Bytes& file);    // xv.cpp
bool webp_fits(const Bytes& file);  // webp.cpp
bool gif_fits(const Bytes& file);   // gif.cpp
bool pcx_fits(const Bytes& file);   // pcx.cpp

}  // namespace guard
