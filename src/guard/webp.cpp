// SPDX-License-Identifier: Zlib
// WebP: the size in the VP8, VP8L or VP8X header, and the RIFF and first
// chunk lengths that the reader allocates.
#include "formats.h"

#include <cstdint>

namespace guard {

namespace {

std::uint32_t le24(const unsigned char* b) { return le16(b) | std::uint32_t(b[2]) << 16; }

}  // namespace

bool webp_fits(const Bytes& file)
{
    unsigned char start[30];
    // The reader allocates what the RIFF or the first chunk says it holds.
    if (!file.read(0, start, sizeof start) || le32(start + 4) > std::uint32_t(file.size() - 8) ||
        le32(start + 16) > std::uint32_t(file.size() - 20)) {
        return false;
    }
    const unsigned char* frame = start + 20;
    if (starts_with(start + 12, "VP8 ")) {
        return frame[3] == 0x9D && frame[4] == 0x01 && frame[5] == 0x2A &&
               sides_fit(le16(frame + 6) & 0x3FFF, le16(frame + 8) & 0x3FFF);
    }
    if (starts_with(start + 12, "VP8L")) {
        const std::uint32_t sides = le32(frame + 1);
        return frame[0] == 0x2F && sides_fit(1 + (sides & 0x3FFF), 1 + (sides >> 14 & 0x3FFF));
    }
    if (starts_with(start + 12, "VP8X")) return sides_fit(1 + le24(frame + 4), 1 + le24(frame + 7));
    return false;
}

}  // namespace guard
