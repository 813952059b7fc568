// SPDX-License-Identifier: Zlib
// PNG: the declared size in IHDR, and the chunks walked up to IEND, each
// whole, with what their streams inflate to. libpng can loop for ever on a
// file cut inside a chunk under SDL_image's reader, so a PNG that is not
// whole up to IEND is refused.
#include "formats.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The browser build has no zlib and says so with NORVALE_WITHOUT_ZLIB
// (web/CMakeLists.txt); there the compressed streams are not bounded.
#ifndef NORVALE_WITHOUT_ZLIB
#include <zlib.h>
#define NORVALE_GUARD_INFLATES 1
#endif

namespace guard {

namespace {

struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned depth = 0;
    unsigned colour_type = 0;
    bool interlaced = false;
};

// The bytes of one filtered row `width` pixels wide, its filter byte included.
std::uint64_t png_row_bytes(const PngHeader& header, std::uint64_t width)
{
    const unsigned channels[] = {1, 0, 3, 1, 2, 0, 4};
    const unsigned channel_count = header.colour_type <= 6 ? channels[header.colour_type] : 0;
    const std::uint64_t bits = std::uint64_t(channel_count == 0 ? 4 : channel_count) * header.depth;
    return 1 + (width * bits + 7) / 8;
}

// What the image data inflates to, as libpng counts it: every row of the
// picture, or of each of Adam7's seven passes that has pixels.
std::uint64_t png_image_bytes(const PngHeader& header)
{
    if (!header.interlaced) return header.height * png_row_bytes(header, header.width);
    const unsigned first_column[] = {0, 4, 0, 2, 0, 1, 0};
    const unsigned first_row[] = {0, 0, 4, 0, 2, 0, 1};
    const unsigned column_step[] = {8, 8, 4, 4, 2, 2, 1};
    const unsigned row_step[] = {8, 8, 8, 4, 4, 2, 2};
    std::uint64_t bytes = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const auto count = [](std::uint64_t side, unsigned first, unsigned step) {
            return side > first ? (side - first + step - 1) / step : 0;
        };
        const std::uint64_t columns = count(header.width, first_column[pass], column_step[pass]);
        const std::uint64_t rows = count(header.height, first_row[pass], row_step[pass]);
        if (columns > 0) bytes += rows * png_row_bytes(header, columns);
    }
    return bytes;
}

#ifdef NORVALE_GUARD_INFLATES

// Inflates a zlib stream given in pieces, the output counted and thrown away,
// until it has given more than `budget` bytes.
class Inflation {
public:
    explicit Inflation(std::uint64_t budget) : budget_(budget) { started_ = inflateInit(&stream_) == Z_OK; }
    ~Inflation()
    {
        if (started_) inflateEnd(&stream_);
    }
    Inflation(const Inflation&) = delete;
    Inflation& operator=(const Inflation&) = delete;

    // Takes the next piece; false once the stream has gone past the budget.
    bool feed(const unsigned char* data, std::uint64_t count)
    {
        stream_.next_in = const_cast<unsigned char*>(data);  // zlib's older headers lack const
        stream_.avail_in = uInt(count);
        while (started_ && !ended_ && stream_.avail_in > 0) {
            unsigned char discarded[16 * 1024];
            stream_.next_out = discarded;
            stream_.avail_out = sizeof discarded;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            // A damaged stream ends the decoder's reading there too.
            ended_ = status != Z_OK;
            if (stream_.total_out > budget_) break;
        }
        // Neither buffer outlives this call.
        stream_.next_in = nullptr;
        stream_.next_out = nullptr;
        return stream_.total_out <= budget_;
    }
    std::uint64_t inflated() const { return stream_.total_out; }

private:
    z_stream stream_{};
    std::uint64_t budget_;
    bool started_ = false;
    bool ended_ = false;
};

#else

// Without zlib (the browser build) the streams are not bounded.
class Inflation {
public:
    explicit Inflation(std::uint64_t) {}
    bool feed(const unsigned char*, std::uint64_t) { return true; }
    std::uint64_t inflated() const { return 0; }
};

#endif


// The compressed part of a zTXt, iTXt or iCCP chunk's data; null when it has none.
const unsigned char* png_compressed_text(const unsigned char* type, const std::vector<unsigned char>& data)
{
    const unsigned char* end = data.data() + data.size();
    const unsigned char* at = std::find(data.data(), end, 0);  // after the keyword
    if (starts_with(type, "zTXt") || starts_with(type, "iCCP")) return end - at >= 2 ? at + 2 : nullptr;
    if (!starts_with(type, "iTXt") || end - at < 3 || at[1] == 0) return nullptr;  // not compressed
    at = std::find(at + 3, end, 0);      // after the language tag
    if (at != end) at = std::find(at + 1, end, 0);  // after the translated keyword
    return at != end ? at + 1 : nullptr;
}

// One IDAT chunk's data and CRC, the data fed on to the inflation a block at
// a time; false when it is cut short or the stream goes past its budget.
bool png_inflate_image_data(Walk& walk, std::uint32_t length, Inflation& image)
{
    unsigned char block[16 * 1024];
    for (std::uint32_t left = length; left > 0;) {
        const std::uint32_t piece = std::min<std::uint32_t>(left, sizeof block);
        if (!walk.take(block, long(piece)) || !image.feed(block, piece)) return false;
        left -= piece;
    }
    return walk.skip(4);
}

// Walks the chunks up to IEND, each whole, in blocks: bounds their number,
// the image data's inflated size and the compressed text's before it.
bool png_chunks_fit(const Bytes& file, const PngHeader& header)
{
    Inflation image(png_image_bytes(header) + PNG_IMAGE_SLACK);
    std::uint64_t text_left = PNG_TEXT_BUDGET;
    bool image_seen = false;
    std::vector<unsigned char> data;
    Walk walk(file, 8);
    for (long chunks = 0; chunks < LARGEST_PNG_CHUNK_COUNT; ++chunks) {
        unsigned char head[8];
        if (!walk.take(head, sizeof head)) return false;
        const std::uint32_t length = be32(head);
        const unsigned char* type = head + 4;
        if (length > std::uint32_t(file.size())) return false;  // past the end, or over PNG's limit
        const bool idat = starts_with(type, "IDAT");
        const bool text = !image_seen && (starts_with(type, "zTXt") || starts_with(type, "iTXt") ||
                                          starts_with(type, "iCCP"));
        image_seen = image_seen || idat;
        if (idat) {
            if (!png_inflate_image_data(walk, length, image)) return false;
        } else if (text) {
            data.resize(length);
            if (!walk.take(data.data(), long(length)) || !walk.skip(4)) return false;
        } else if (!walk.skip(long(length) + 4)) {
            return false;  // cut inside the chunk
        }
        if (text) {
            const unsigned char* compressed = png_compressed_text(type, data);
            if (compressed != nullptr) {
                Inflation inflation(text_left);
                if (!inflation.feed(compressed, std::uint64_t(data.data() + data.size() - compressed))) return false;
                text_left -= inflation.inflated();
            }
        }
        if (starts_with(type, "IEND")) return true;
    }
    return false;
}

}  // namespace

bool png_fits(const Bytes& file)
{
    unsigned char start[29];
    if (!file.read(0, start, sizeof start) || !starts_with(start + 12, "IHDR")) return false;
    PngHeader header;
    header.width = be32(start + 16);
    header.height = be32(start + 20);
    header.depth = start[24];
    header.colour_type = start[25];
    header.interlaced = start[28] != 0;
    return sides_fit(header.width, header.height) && png_chunks_fit(file, header);
}

}  // namespace guard
