// SPDX-License-Identifier: Zlib
// SDL_image 1.2's readers trust the file they are given, in three ways.
//
// Some hang or crash on a damaged file:
// - it hands libpng a reader that ignores short reads, and libpng can then
//   loop for ever on a PNG cut inside a chunk;
// - its GIF decoder loops for ever on an extension that the file cuts short,
//   and reads and writes out of bounds on images of no size or without colours;
// - its PCX decoder takes the sizes in its header on trust and writes past
//   the surface it made for them;
// - its XPM decoder follows a null pointer on a pixel that is not in the
//   colour table;
// - its XCF decoder loops for ever on some damaged files, and allocates
//   whatever length a property claims;
// - its LBM decoder makes pictures whose pixels lie outside their palette,
//   which SDL's conversion then reads past.
// So a PNG is decoded only when its chunks are whole up to IEND, and a GIF,
// PCX, XPM, XCF or LBM file not at all.
//
// All of them make a zeroed surface of whatever size the file declares before
// they read a pixel: a 100 KB PNG that declares 10000 x 10000 takes half a
// gigabyte. So the size is read from the header, as the format declares it,
// and a picture wider or taller than LARGEST_SHEET_SIDE is refused:
//
// | format   | recognised by    | where the size is declared                             |
// |----------|------------------|--------------------------------------------------------|
// | BMP      | "BM"             | the info header: 16-bit sides (OS/2) or 32-bit ones;   |
// |          |                  | a depth of 1, 4, 8, 16, 24 or 32 bits                  |
// | ICO, CUR | type 1 or 2      | the bitmap header of the image the decoder picks       |
// | JPEG     | FF D8            | the frame header (SOF), found by walking the segments;   |
// |          |                  | at most 4 components                                   |
// | PNG      | its signature    | IHDR, the first chunk                                  |
// | PNM      | P1 to P6         | the first two numbers of the text header               |
// | TIFF     | II*. or MM.*     | the first directory: width and length, tile sizes, and |
// |          |                  | samples times bits: at most 16 MiB of samples in all   |
// | XV       | "P7 332"         | the line after #END_OF_COMMENTS                        |
// | WebP     | RIFF ... WEBP    | the VP8, VP8L or VP8X header; the RIFF length and the  |
// |          |                  | first chunk's, as that reader allocates them           |
// | GIF, PCX | their signatures | refused, see above                                     |
// | XPM, XCF | their signatures | refused, see above                                     |
// | LBM      | FORM ILBM or PBM | refused, see above                                     |
//
// TGA has no signature and is only tried by name, so a sheet is never read as
// one. The file as a whole is bounded by LARGEST_SHEET_FILE, since the WebP
// reader takes it whole into memory.
//
// And some cost seconds to minutes of CPU, or gigabytes, over a file that
// declares a small picture. So what each format's decoder would spend is
// bounded as well, from the file alone, in walks that read it in blocks:
// JPEG's scans and segments, TIFF's directory entries, the data they point
// at, its compression and the scans of its JPEG strips, PNG's chunks and what
// its streams inflate to, and the headers that SDL_image reads a byte at a
// time (PNM, XV, and all of a text PNM). docs/sheets.md gives each bound with
// what it costs.
//
// Each format is recognised by SDL_image's own test, in the order in which
// IMG_Load_RW tries them, so the guard looks at the format that will decode.
// Where a decoder's way of finding its header could differ from a plain
// reading, the header is read as that decoder reads it, or refused when it is
// anything but plain.
#include "input.h"

#include <SDL/SDL_image.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

// The browser build has no zlib and says so with NORVALE_WITHOUT_ZLIB
// (web/CMakeLists.txt); there the compressed streams are not bounded.
#ifndef NORVALE_WITHOUT_ZLIB
#include <zlib.h>
#define NORVALE_GUARD_INFLATES 1
#endif

namespace {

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

bool starts_with(const unsigned char* bytes, const char* text)
{
    for (; *text != '\0'; ++bytes, ++text) {
        if (*bytes != static_cast<unsigned char>(*text)) return false;
    }
    return true;
}

std::uint32_t le16(const unsigned char* b) { return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8; }
std::uint32_t be16(const unsigned char* b) { return std::uint32_t(b[0]) << 8 | std::uint32_t(b[1]); }
std::uint32_t le32(const unsigned char* b) { return le16(b) | le16(b + 2) << 16; }
std::uint32_t be32(const unsigned char* b) { return be16(b) << 16 | be16(b + 2); }
std::int32_t signed32(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Sides are compared by size: a decoder takes a negative one as a flip or refuses it.
bool sides_fit(std::int64_t width, std::int64_t height)
{
    const auto fits = [](std::int64_t side) { return side >= -LARGEST_SHEET_SIDE && side <= LARGEST_SHEET_SIDE; };
    return fits(width) && fits(height);
}

// The bytes of a whole picture of the largest size at 32 bits a pixel.
constexpr std::uint64_t LARGEST_PICTURE_BYTES = std::uint64_t(LARGEST_SHEET_SIDE) * LARGEST_SHEET_SIDE * 4;

bool never(Bytes&) { return false; }

// ---- PNG -------------------------------------------------------------------------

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

// More than this many chunks is no sheet: libpng's own per-chunk work over
// millions of empty chunks takes seconds.
constexpr long LARGEST_PNG_CHUNK_COUNT = 64L * 1024;
// What the image data may inflate to beyond what the picture needs.
constexpr std::uint64_t PNG_IMAGE_SLACK = 64UL * 1024;
// What zTXt, compressed iTXt and iCCP before the image data, which libpng
// inflates in full (up to 8 MB each), may inflate to in all.
constexpr std::uint64_t PNG_TEXT_BUDGET = 1024UL * 1024;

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
bool png_chunks_fit(Bytes& file, const PngHeader& header)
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

bool png_fits(Bytes& file)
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

// ---- BMP, ICO and CUR -----------------------------------------------------------

// The depths BMP has. The decoder takes any other as its low 8 bits, and
// makes a surface that SDL's conversion then reads through a null pointer
// (a fuzzing finding: 6145 bits a pixel).
bool is_bmp_depth(std::uint32_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A negative height is a picture stored top down.
bool bmp_fits(Bytes& file)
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
// refuses anything else, a PNG image included, unread.
bool icon_fits(Bytes& file)
{
    unsigned char directory[6];
    if (!file.read(0, directory, sizeof directory)) return false;
    const long images = le16(directory + 4);
    // The directory in one read: a read an entry costs a seek each, 65535 at
    // most, milliseconds on the machine and seconds under emulation.
    std::vector<unsigned char> entries(size_t(16 * images));
    if (!file.read(6, entries.data(), long(entries.size()))) return false;
    std::uint32_t most_colours = 0;
    long picked_at = -1;
    for (long i = 0; i < images; ++i) {
        const unsigned char* entry = entries.data() + 16 * i;
        const std::uint32_t colours = entry[2] == 0 ? 256 : entry[2];
        if (colours > most_colours) {
            most_colours = colours;
            picked_at = long(le32(entry + 12));
        }
    }
    unsigned char bitmap[12];
    if (picked_at < 0 || !file.read(picked_at, bitmap, sizeof bitmap)) return false;
    return le32(bitmap) != 40 || sides_fit(signed32(le32(bitmap + 4)), signed32(le32(bitmap + 8)));
}

// ---- JPEG ------------------------------------------------------------------------

// SOF0 to SOF15, less DHT, JPG and DAC, which share the range.
bool is_frame_header(unsigned char marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool is_restart(unsigned char marker) { return marker >= 0xD0 && marker <= 0xD7; }

// libjpeg decodes every scan over the whole picture, and only warns when one
// repeats: a few milliseconds a scan at 2048 x 2048, so a file of thousands
// of scans takes minutes. A progressive file has about ten.
constexpr long LARGEST_JPEG_SCAN_COUNT = 64;
// The markers outside the image data a file may have, scans and tables included.
constexpr long LARGEST_JPEG_SEGMENT_COUNT = 4096;

// Passes over image data up to the marker after it, which is left unread: in
// image data 0xFF 0x00 is a stuffed 0xFF, and restart markers belong to it.
bool skip_image_data(Walk& walk, unsigned char& marker)
{
    unsigned char byte = 0;
    while (walk.byte(byte)) {
        if (byte != 0xFF) continue;
        do {
            if (!walk.byte(byte)) return false;
        } while (byte == 0xFF);  // fill bytes
        if (byte != 0x00 && !is_restart(byte)) {
            marker = byte;
            return true;
        }
    }
    return false;
}

struct JpegCounts {
    long scans = 0;
    long segments = 0;
    bool framed = false;
};

// One segment after its marker: the frame header's size is read, a scan
// counted and its image data passed over. False when it is not taken.
bool jpeg_segment(Walk& walk, unsigned char& marker, JpegCounts& counts, bool& more)
{
    unsigned char length[2];
    if (!walk.take(length, 2) || be16(length) < 2) return false;
    const long data_length = long(be16(length)) - 2;
    const unsigned char this_marker = marker;
    more = false;
    if (is_frame_header(this_marker)) {
        unsigned char frame[6];  // precision, height, width, components
        if (data_length < 6 || !walk.take(frame, 6) || !sides_fit(be16(frame + 3), be16(frame + 1)) ||
            frame[5] < 1 || frame[5] > 4 || !walk.skip(data_length - 6)) {
            return false;
        }
        counts.framed = true;
    } else if (!walk.skip(data_length)) {
        return false;
    }
    if (this_marker != 0xDA) return true;
    // The image data of a scan, and the marker after it.
    if (!counts.framed || ++counts.scans > LARGEST_JPEG_SCAN_COUNT) return false;
    more = skip_image_data(walk, marker);
    return true;
}

// Walks every marker up to the end, through the image data, in blocks.
// Bytes between segments, which libjpeg passes over with a warning, are
// refused rather than guessed at; a file that ends early is left to the
// decoder, which ends the picture there.
bool jpeg_fits(Bytes& file)
{
    JpegCounts counts;
    Walk walk(file, 2);
    unsigned char marker = 0;
    bool have_marker = false;
    while (++counts.segments <= LARGEST_JPEG_SEGMENT_COUNT) {
        if (!have_marker) {
            unsigned char byte = 0;
            if (!walk.byte(byte)) return counts.framed;
            if (byte != 0xFF) return false;
            do {
                if (!walk.byte(marker)) return counts.framed;
            } while (marker == 0xFF);  // fill bytes
        }
        have_marker = false;
        if (marker == 0xD9) return counts.framed;                      // the end
        if (marker == 0x01 || is_restart(marker)) continue;            // TEM and RSTn have no length
        if (marker == 0x00 || (marker == 0xDA && !counts.framed)) return false;
        const bool scan = marker == 0xDA;
        if (!jpeg_segment(walk, marker, counts, have_marker)) return false;
        if (scan && !have_marker) return counts.framed;  // the file ends inside the image data
    }
    return false;
}

// ---- PNM -------------------------------------------------------------------------

// The decoder reads the header a byte at a time, comments included, and the
// text formats P1 to P3 all through; so both are kept short.
constexpr long LARGEST_PNM_HEADER = 64L * 1024;
constexpr long LARGEST_TEXT_PNM_FILE = 4L * 1024 * 1024;

// One number of the header as the decoder reads it: white space and comment
// lines skipped, a comment ending at CR or LF; then the first character taken
// as a digit whatever it is, and the digits after it, all in 32 bits.
bool pnm_number(Walk& file, std::int32_t& number)
{
    unsigned char c = 0;
    do {
        if (!file.byte(c) || file.at() > LARGEST_PNM_HEADER) return false;
        if (c == '#') {
            do {
                if (!file.byte(c) || file.at() > LARGEST_PNM_HEADER) return false;
            } while (c != '\r' && c != '\n');
        }
    } while (std::isspace(c));
    std::uint32_t value = 0;
    do {
        value = value * 10 + (std::uint32_t(c) - '0');
    } while (file.byte(c) && std::isdigit(c) && file.at() <= LARGEST_PNM_HEADER);
    number = signed32(value);
    return file.at() <= LARGEST_PNM_HEADER;
}

bool pnm_fits(Bytes& file)
{
    unsigned char kind[2];
    if (!file.read(0, kind, 2)) return false;
    const bool text = kind[1] >= '1' && kind[1] <= '3';
    const bool bitmap = kind[1] == '1' || kind[1] == '4';
    if (text && file.size() > LARGEST_TEXT_PNM_FILE) return false;
    Walk walk(file, 2);
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t largest_value = 0;
    return pnm_number(walk, width) && pnm_number(walk, height) && sides_fit(width, height) &&
           (bitmap || pnm_number(walk, largest_value));
}

// ---- TIFF ------------------------------------------------------------------------

constexpr unsigned TIFF_SHORT = 3;
constexpr unsigned TIFF_LONG = 4;

// libtiff reads every entry's data apart, though many entries may point at
// the same bytes; and it compares every entry with every other.
constexpr long LARGEST_TIFF_ENTRY_COUNT = 512;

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

// A JPEG strip or tile has a scan a component when baseline, about ten when
// progressive. libtiff takes up to 100 each, with a warning, and each is a
// pass over the strip: 99 a strip cost 0.25 s at 2048 x 2048 in grey, so the
// guard takes up to 16.
constexpr long LARGEST_TIFF_JPEG_SCAN_COUNT = 16;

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
    explicit TiffDirectory(Bytes& file) : file_(file) {}

    bool read(TiffSizes& sizes)
    {
        unsigned char header[8];
        unsigned char count[2];
        if (!file_.read(0, header, sizeof header)) return false;
        big_endian_ = header[0] == 'M';
        const long directory = u32(header + 4);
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
            if (!file_.read(u32(entry + 8), shorts, 2 * long(values))) return false;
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
        std::vector<unsigned char> data(&entry[8], &entry[12]);
        if (count * size > 4) {
            data.resize(count * size);
            if (!file_.read(u32(&entry[8]), data.data(), long(data.size()))) return {};
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            values.push_back(size == 2 ? u16(&data[i * 2]) : u32(&data[i * 4]));
        }
        return values;
    }

    Bytes& file_;
    bool big_endian_ = false;
    std::set<unsigned> seen_;
    std::map<unsigned, std::vector<unsigned char>> pieces_;  // the strip or tile entries, by tag

public:
    // Whether every JPEG strip or tile has few scans, counted as the bytes FF DA.
    bool jpeg_pieces_plain()
    {
        const bool tiled = pieces_.count(324) != 0;
        const std::vector<std::uint64_t> offsets = values(pieces_[tiled ? 324 : 273]);
        const std::vector<std::uint64_t> lengths = values(pieces_[tiled ? 325 : 279]);
        for (size_t i = 0; i < offsets.size() && i < lengths.size(); ++i) {
            const std::uint64_t end = std::min<std::uint64_t>(offsets[i] + lengths[i], std::uint64_t(file_.size()));
            Walk walk(file_, long(offsets[i]));
            long scans = 0;
            unsigned char previous = 0;
            for (unsigned char byte = 0; std::uint64_t(walk.at()) < end && walk.byte(byte); previous = byte) {
                if (previous == 0xFF && byte == 0xDA && ++scans > LARGEST_TIFF_JPEG_SCAN_COUNT) return false;
            }
        }
        return true;
    }
};

bool tiff_picture_fits(std::uint64_t width, std::uint64_t length, const TiffSizes& sizes)
{
    return sides_fit(std::int64_t(width), std::int64_t(length)) && sizes.samples <= 8 && sizes.bits <= 32 &&
           width * length * sizes.samples * sizes.bits <= LARGEST_PICTURE_BYTES * 8;
}

bool tiff_fits(Bytes& file)
{
    TiffSizes sizes;
    TiffDirectory directory(file);
    return directory.read(sizes) && tiff_picture_fits(sizes.width, sizes.length, sizes) &&
           tiff_picture_fits(sizes.tile_width, sizes.tile_length, sizes) &&
           is_plain_tiff_compression(sizes.compression) && (sizes.compression != 7 || directory.jpeg_pieces_plain());
}

// ---- XV -----------------------------------------------------------

// The decoder reads the header a byte at a time, so it is kept short.
constexpr long LARGEST_XV_HEADER = 64L * 1024;

// A header line of a plain XV thumbnail: a line end after at most 1023
// characters, none of them a carriage return or a NUL.
bool xv_line(Walk& file, std::string& line)
{
    line.clear();
    unsigned char c = 0;
    while (file.byte(c) && c != '\n') {
        if (c == '\r' || c == '\0' || line.size() == 1023) return false;
        line += char(c);
    }
    return c == '\n' && file.at() <= LARGEST_XV_HEADER;
}

// Only the plain layout is taken: "P7 332", comment lines, "#END_OF_COMMENTS",
// then the width, the height and the largest value, in digits.
bool xv_fits(Bytes& file)
{
    std::string line;
    Walk walk(file, 0);
    if (!xv_line(walk, line) || line != "P7 332") return false;
    do {
        if (!xv_line(walk, line) || line.empty() || line[0] != '#' || line.compare(0, 9, "#BUILTIN:") == 0) {
            return false;
        }
    } while (line.compare(0, 16, "#END_OF_COMMENTS") != 0);
    if (!xv_line(walk, line) || line.find_first_not_of("0123456789 ") != std::string::npos) return false;
    long width = 0;
    long height = 0;
    // NOLINTNEXTLINE(cert-err34-c): digits and spaces only, checked above
    return std::sscanf(line.c_str(), "%ld %ld", &width, &height) == 2 && sides_fit(width, height);
}

// ---- WebP ------------------------------------------------------------------------

std::uint32_t le24(const unsigned char* b) { return le16(b) | std::uint32_t(b[2]) << 16; }

bool webp_fits(Bytes& file)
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

// ---- The readers, in the order IMG_Load_RW tries them -------------------------

struct Reader {
    int (*claims)(SDL_RWops*);
    bool (*fits)(Bytes&);
};

const Reader READERS[] = {
    {IMG_isCUR, icon_fits}, {IMG_isICO, icon_fits}, {IMG_isBMP, bmp_fits},   {IMG_isGIF, never},
    {IMG_isJPG, jpeg_fits}, {IMG_isLBM, never},  {IMG_isPCX, never},      {IMG_isPNG, png_fits},
    {IMG_isPNM, pnm_fits},  {IMG_isTIF, tiff_fits}, {IMG_isXCF, never},   {IMG_isXPM, never},
    {IMG_isXV, xv_fits},    {IMG_isWEBP, webp_fits},
};

// SDL_image's own tests for JPEG and XV walk the file a few bytes at a time,
// every segment or every comment line, so these files are judged before the
// tests run: a file that starts as theirs do is claimed by no other reader.
struct WalkedFirst {
    const char* start;
    long length;
    bool (*fits)(Bytes&);
};

const WalkedFirst WALKED_FIRST[] = {{"\xFF\xD8", 2, jpeg_fits}, {"P7 332", 6, xv_fits}};

}  // namespace

bool is_unsafe_image(SDL_RWops* image)
{
    Bytes file(image);
    for (const WalkedFirst& format : WALKED_FIRST) {
        unsigned char start[8] = {};
        if (file.read(0, start, format.length) && starts_with(start, format.start)) return !format.fits(file);
    }
    for (const Reader& reader : READERS) {
        if (!file.go_to(0)) return true;
        if (reader.claims(image) != 0) return !reader.fits(file);
    }
    return false;  // IMG_Load_RW refuses it unread
}

int open_regular_file(const char* filename)
{
    // The name is looked at first so that a device is never opened at all,
    // as opening some of them does something; what counts is the status of
    // the open file itself, since the name can change in between. O_NONBLOCK
    // keeps the open of a pipe from waiting for a writer.
    struct stat status {};
    if (stat(filename, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
    const int file = open(filename, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) return -1;
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(file);
        return -1;
    }
    return file;
}

SDL_RWops* open_image(const char* filename)
{
    const int file = open_regular_file(filename);
    if (file < 0) return nullptr;
    struct stat status {};
    std::FILE* stream = nullptr;
    if (fstat(file, &status) == 0 && status.st_size <= LARGEST_SHEET_FILE) stream = fdopen(file, "rb");
    if (stream == nullptr) {
        close(file);
        return nullptr;
    }
    SDL_RWops* image = SDL_RWFromFP(stream, 1);
    if (image == nullptr) {
        std::fclose(stream);
        return nullptr;
    }
    // From here the stream is the SDL_RWops's, closed with it, which the
    // analyzer cannot see.
    // NOLINTNEXTLINE(clang-analyzer-unix.Stream)
    const bool taken = !is_unsafe_image(image) && SDL_RWseek(image, 0, RW_SEEK_SET) == 0;
    if (!taken) SDL_RWclose(image);
    return taken ? image : nullptr;
}
