// SPDX-License-Identifier: Zlib
// TIFF: the first directory, its sizes and compression, the data its
// entries point at, and the scans of its JPEG strips or tiles.
#include "formats.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace guard {

namespace {

constexpr unsigned TIFF_SHORT = 3;
constexpr unsigned TIFF_LONG = 4;

// The bytes of one value of each TIFF type; an unknown one counts as the widest.
std::uint64_t tiff_type_size(unsigned type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;  // BYTE, ASCII, SBYTE, UNDEFINED
    case 3: case 8: return 2;                  // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;  // LONG, SLONG, FLOAT, IFD
    default: return 8;                         // RATIONAL, SRATIONAL, DOUBLE, the 64-bit ones
    }
}

// The compressions whose decoding costs no more than the picture's size:
// none, the CCITT ones, LZW, JPEG (see below), Deflate and PackBits.
bool is_plain_tiff_compression(std::uint64_t compression)
{
    return compression == 1 || compression == 2 || compression == 3 || compression == 4 || compression == 5 ||
           compression == 7 || compression == 8 || compression == 32773 || compression == 32946;
}

struct TiffSizes {
    std::uint64_t width = 0;
    std::uint64_t length = 0;
    std::uint64_t tile_width = 0;
    std::uint64_t tile_length = 0;
    std::uint64_t samples = 1;
    std::uint64_t bits = 1;
    std::uint64_t compression = 1;
};

class TiffDirectory {
public:
    explicit TiffDirectory(const Bytes& file) : file_(file) {}

    bool read(TiffSizes& sizes)
    {
        unsigned char header[8];
        unsigned char count[2];
        if (!file_.read(0, header, sizeof header)) return false;
        big_endian_ = header[0] == 'M';
        const long directory = file_offset(u32(header + 4));
        if (!file_.read(directory, count, sizeof count)) return false;
        const long entries = long(u16(count));
        if (entries > LARGEST_TIFF_ENTRY_COUNT) return false;
        std::vector<unsigned char> table(size_t(12 * entries));
        if (!file_.read(directory + 2, table.data(), long(table.size()))) return false;
        std::uint64_t data_elsewhere = 0;
        for (long i = 0; i < entries; ++i) {
            const unsigned char* entry = table.data() + 12 * i;
            const std::uint64_t data = std::uint64_t(u32(entry + 4)) * tiff_type_size(u16(entry + 2));
            if (data > 4) data_elsewhere += data;
            if (!take(entry, sizes)) return false;
        }
        // A sound file gives each entry's data bytes of its own.
        return data_elsewhere <= std::uint64_t(file_.size());
    }

private:
    std::uint32_t u16(const unsigned char* b) const { return big_endian_ ? be16(b) : le16(b); }
    std::uint32_t u32(const unsigned char* b) const { return big_endian_ ? be32(b) : le32(b); }

    // A size-giving entry; false for one that is not plain. libtiff keeps the
    // first of a repeated tag and passes over the rest, so the guard does too.
    bool take(const unsigned char* entry, TiffSizes& sizes)
    {
        std::uint64_t* kept = nullptr;
        const unsigned tag = u16(entry);
        switch (tag) {
        case 256: kept = &sizes.width; break;
        case 257: kept = &sizes.length; break;
        case 258: kept = &sizes.bits; break;
        case 259: kept = &sizes.compression; break;
        case 277: kept = &sizes.samples; break;
        case 322: kept = &sizes.tile_width; break;
        case 323: kept = &sizes.tile_length; break;
        case 273: case 279: case 324: case 325: break;  // where the strips or tiles lie
        default: return true;
        }
        if (!seen_.insert(tag).second) return true;
        if (tag == 273 || tag == 279 || tag == 324 || tag == 325) {
            pieces_[tag].assign(entry, entry + 12);
            return true;
        }
        if (tag == 258) return take_bits(entry, sizes.bits);
        const unsigned type = u16(entry + 2);
        if (u32(entry + 4) != 1 || (type != TIFF_SHORT && type != TIFF_LONG)) return false;
        *kept = type == TIFF_SHORT ? u16(entry + 8) : u32(entry + 8);
        return true;
    }

    // Bits per sample, one value a sample, the largest kept: two shorts fit
    // in the entry itself, more lie elsewhere.
    bool take_bits(const unsigned char* entry, std::uint64_t& bits)
    {
        const std::uint32_t values = u32(entry + 4);
        unsigned char shorts[16];
        if (u16(entry + 2) != TIFF_SHORT || values < 1 || values > sizeof shorts / 2) return false;
        const unsigned char* at = entry + 8;
        if (values > 2) {
            if (!file_.read(file_offset(u32(entry + 8)), shorts, 2 * long(values))) return false;
            at = shorts;
        }
        bits = 0;
        for (const unsigned char* end = at + 2 * size_t(values); at < end; at += 2) {
            if (u16(at) > bits) bits = u16(at);
        }
        return true;
    }

    // The values of an array entry of SHORTs or LONGs; empty when it is neither.
    std::vector<std::uint64_t> values(const std::vector<unsigned char>& entry)
    {
        std::vector<std::uint64_t> values;
        if (entry.size() != 12) return values;
        const unsigned type = u16(&entry[2]);
        const std::uint64_t count = u32(&entry[4]);
        const std::uint64_t size = type == TIFF_SHORT ? 2 : 4;
        if ((type != TIFF_SHORT && type != TIFF_LONG) || count * size > std::uint64_t(file_.size())) return values;
        // The values are in the entry when they fit, else where it says. The
        // vector is made at its size at once: g++ 16 takes the growth of a
        // vector of 4 bytes for a write past its end (-Warray-bounds).
        const auto bytes = size_t(std::max<std::uint64_t>(count * size, 4));
        std::vector<unsigned char> data(bytes);
        if (count * size > 4) {
            if (!file_.read(file_offset(u32(&entry[8])), data.data(), long(data.size()))) return {};
        } else {
            std::copy(&entry[8], &entry[12], data.begin());
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            values.push_back(size == 2 ? u16(&data[i * 2]) : u32(&data[i * 4]));
        }
        return values;
    }

    const Bytes& file_;
    bool big_endian_ = false;
    std::set<unsigned> seen_;
    std::map<unsigned, std::vector<unsigned char>> pieces_;  // the strip or tile entries, by tag

public:
    // Whether every JPEG strip or tile has few scans, counted as the bytes FF
    // DA, and is Huffman-coded sequentially (FF C0 or FF C1): a progressive
    // or arithmetic-coded one costs many times as much a byte.
    bool jpeg_pieces_plain()
    {
        const bool tiled = pieces_.count(324) != 0;
        const std::vector<std::uint64_t> offsets = values(pieces_[tiled ? 324 : 273]);
        const std::vector<std::uint64_t> lengths = values(pieces_[tiled ? 325 : 279]);
        for (size_t i = 0; i < offsets.size() && i < lengths.size(); ++i) {
            const std::uint64_t end = std::min<std::uint64_t>(offsets[i] + lengths[i], std::uint64_t(file_.size()));
            Walk walk(file_, file_offset(offsets[i]));
            long scans = 0;
            unsigned char previous = 0;
            for (unsigned char byte = 0; std::uint64_t(walk.at()) < end && walk.byte(byte); previous = byte) {
                if (previous != 0xFF) continue;
                if (byte == 0xDA && ++scans > LARGEST_TIFF_JPEG_SCAN_COUNT) return false;
                if (byte >= 0xC2 && byte <= 0xCF && byte != 0xC4 && byte != 0xC8 && byte != 0xCC) return false;
            }
        }
        return true;
    }
};

bool tiff_picture_fits(std::uint64_t width, std::uint64_t length, const TiffSizes& sizes)
{
    return sides_fit(std::int64_t(width), std::int64_t(length)) && sizes.samples <= LARGEST_TIFF_SAMPLE_COUNT &&
           sizes.bits <= LARGEST_TIFF_SAMPLE_BITS &&
           width * length * sizes.samples * sizes.bits <= LARGEST_PICTURE_BYTES * 8;
}

}  // namespace

bool tiff_fits(const Bytes& file)
{
    TiffSizes sizes;
    TiffDirectory directory(file);
    return directory.read(sizes) && tiff_picture_fits(sizes.width, sizes.length, sizes) &&
           tiff_picture_fits(sizes.tile_width, sizes.tile_length, sizes) &&
           is_plain_tiff_compression(sizes.compression) && (sizes.compression != 7 || directory.jpeg_pieces_plain());
}

}  // namespace guard
