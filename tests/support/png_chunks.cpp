// SPDX-License-Identifier: Zlib
#include "png_chunks.h"

#include <zlib.h>

#include <cstdint>

namespace {

// Works on PNG bytes by their layout alone: a signature, then chunks of length, type, data and
// CRC, each found by adding up the lengths before it. Chunks are built with the same byte order,
// so a new one can be spliced in between two others.
const size_t SIGNATURE = 8;

std::uint32_t read_32(const std::string& bytes, size_t at)
{
    std::uint32_t value = 0;
    // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed.
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | std::uint8_t(bytes[at + i]);
    return value;
}

}  // namespace

std::vector<size_t> cut_points(const std::string& png)
{
    std::vector<size_t> cuts = {0, 1, 4, 7};
    for (size_t at = SIGNATURE; at + 12 <= png.size();) {
        const size_t length = read_32(png, at);
        const size_t data = at + 8;
        const size_t crc = data + length;
        // With 13 bytes of data at 8, data is 16, crc 29 and the next chunk 33. Empty data makes
        // some cuts repeat.
        for (size_t cut : {at, at + 2, at + 4, at + 6, data, data + length / 2, crc - 1, crc, crc + 2, crc + 3}) {
            if (cut >= at && cut < png.size()) cuts.push_back(cut);
        }
        at = crc + 4;
    }
    return cuts;
}

std::string with_chunk_after_header(const std::string& png, const std::string& type, const std::string& data)
{
    const size_t after_header = SIGNATURE + 12 + read_32(png, SIGNATURE);
    return png.substr(0, after_header) + png_chunk(type, data) + png.substr(after_header);
}

std::string big_endian_32(std::uint32_t value)
{
    return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string png_chunk(const std::string& type, const std::string& data)
{
    const std::string body = type + data;
    const auto crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    return big_endian_32(std::uint32_t(data.size())) + body + big_endian_32(crc);
}
