// SPDX-License-Identifier: Zlib
// What the guard's format files share, and nothing outside the guard uses:
// the file read in blocks, its numbers in either byte order, the test of a
// declared size, and each format's verdict.
#pragma once

#include "bounds.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace guard {

// A place in the file as the file gives it, as Bytes and Walk take it; -1,
// which they never read, for one past what a long holds (2 GiB on 32-bit
// systems), which lies past the end of any sheet taken anyway.
inline long file_offset(std::uint64_t value)
{
    return value <= std::uint64_t(std::numeric_limits<long>::max()) ? long(value) : -1;
}

// Reads the file under an SDL_RWops, at a given place.
class Bytes {
public:
    explicit Bytes(SDL_RWops* source) : source_(source), size_(SDL_RWseek(source, 0, RW_SEEK_END)) {}
    long size() const { return size_; }
    // The `count` bytes at `at`; false when the file ends first.
    bool read(long at, unsigned char* into, long count)
    {
        return at >= 0 && count >= 0 && size_ - at >= count && SDL_RWseek(source_, int(at), RW_SEEK_SET) == at &&
               SDL_RWread(source_, into, 1, int(count)) == count;
    }
    bool go_to(long at) { return SDL_RWseek(source_, int(at), RW_SEEK_SET) == at; }

private:
    SDL_RWops* source_;
    long size_;
};

// Reads on through the file from a place, a block at a time: a walk through
// a whole file never reads a byte at a time from stdio.
class Walk {
public:
    Walk(Bytes& file, long at) : file_(file), next_(at), block_at_(at) {}
    long at() const { return next_; }
    // The next byte; false at the end.
    bool byte(unsigned char& into)
    {
        if (next_ - block_at_ >= filled_ && !fill()) return false;
        into = block_[size_t(next_ - block_at_)];
        ++next_;
        return true;
    }
    // The next `count` bytes; false when the file ends first.
    bool take(unsigned char* into, long count)
    {
        for (long i = 0; i < count; ++i) {
            if (!byte(into[i])) return false;
        }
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
    bool fill()
    {
        block_at_ = next_;
        filled_ = std::min<long>(long(block_.size()), file_.size() - next_);
        return filled_ > 0 && file_.read(block_at_, block_.data(), filled_);
    }

    Bytes& file_;
    long next_;
    long block_at_;
    long filled_ = 0;
    std::vector<unsigned char> block_ = std::vector<unsigned char>(64UL * 1024);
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
// when that reader may decode it, false when it must not. They read the file
// from wherever it is and leave the position anywhere.
bool png_fits(Bytes& file);   // png.cpp
bool bmp_fits(Bytes& file);   // bmp.cpp, with ICO and CUR
bool icon_fits(Bytes& file);  // bmp.cpp
bool jpeg_fits(Bytes& file);  // jpeg.cpp
bool pnm_fits(Bytes& file);   // pnm.cpp
bool tiff_fits(Bytes& file);  // tiff.cpp
bool xv_fits(Bytes& file);    // xv.cpp
bool webp_fits(Bytes& file);  // webp.cpp

}  // namespace guard
