// SPDX-License-Identifier: Zlib
// BMP, and the ICO and CUR files that hold BMPs: the size and the depth in
// the info header, and in an icon the header of the image its decoder picks.
#include "formats.h"

#include <cstdint>

namespace guard {

namespace {

// The depths BMP has. The decoder takes any other as its low 8 bits, and
// makes a surface that SDL's conversion then reads through a null pointer
// (a fuzzing finding: 6145 bits a pixel).
bool is_bmp_depth(std::uint32_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

// A negative height is a picture stored top down.
bool bmp_fits(const Bytes& file)
{
    unsigned char start[30];
    if (!file.read(0, start, 26)) return false;
    if (le32(start + 14) == 12) {  // OS/2's header
        return is_bmp_depth(le16(start + 24)) && sides_fit(le16(start + 18), le16(start + 20));
    }
    return file.read(0, start, sizeof start) && is_bmp_depth(le16(start + 28)) &&
           sides_fit(signed32(le32(start + 18)), signed32(le32(start + 22)));
}

// The image the decoder picks: the first with the most colours, a count of
// 0 meaning 256. It decodes only a plain 40-byte bitmap header there and
// refuses anything else, a PNG image included, unread; it halves the height
// it finds there, which includes the mask.
bool icon_fits(const Bytes& file)
{
    unsigned char directory[6];
    if (!file.read(0, directory, sizeof directory)) return false;
    const long images = long(le16(directory + 4));
    std::uint32_t most_colours = 0;
    long picked_at = -1;
    for (long i = 0; i < images; ++i) {
        unsigned char entry[16];
        if (!file.read(6 + 16 * i, entry, sizeof entry)) return false;
        const std::uint32_t colours = entry[2] == 0 ? 256 : entry[2];
        if (colours > most_colours) {
            most_colours = colours;
            picked_at = file_offset(le32(entry + 12));
        }
    }
    unsigned char bitmap[12];
    if (picked_at < 0 || !file.read(picked_at, bitmap, sizeof bitmap)) return false;
    // The bitmap's height counts its mask as well: the picture has half of it.
    return le32(bitmap) != 40 || sides_fit(signed32(le32(bitmap + 4)), signed32(le32(bitmap + 8)) >> 1);
}

}  // namespace guard
