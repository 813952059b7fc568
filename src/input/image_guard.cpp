// SDL_image 1.2's readers trust the file they are given, in two ways.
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
// | ICO, CUR | type 1 or 2      | the bitmap header of every image the directory lists    |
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

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Reads the file under an SDL_RWops, at a given place or on from the last read.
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
    // The next byte; false at the end.
    bool next(unsigned char& byte) { return SDL_RWread(source_, &byte, 1, 1) == 1; }
    bool go_to(long at) { return SDL_RWseek(source_, int(at), RW_SEEK_SET) == at; }

private:
    SDL_RWops* source_;
    long size_;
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

bool png_chunks_reach_iend(Bytes& file)
{
    const std::uint32_t largest_chunk = 0x7FFFFFFF;  // PNG's own limit
    unsigned char header[8];
    for (long at = 8; file.read(at, header, sizeof header);) {
        const std::uint32_t length = be32(header);
        if (length > largest_chunk) return false;
        at += 12 + long(length);  // length, type, data, CRC
        if (at > file.size()) return false;
        if (starts_with(header + 4, "IEND")) return true;
    }
    return false;
}

bool png_fits(Bytes& file)
{
    unsigned char start[24];
    return file.read(0, start, sizeof start) && starts_with(start + 12, "IHDR") &&
           sides_fit(be32(start + 16), be32(start + 20)) && png_chunks_reach_iend(file);
}

// ---- BMP, ICO and CUR -----------------------------------------------------------

// The depths BMP has. The decoder takes any other as its low 8 bits, and
// makes a surface that SDL's conversion then reads through a null pointer
// (a fuzzing finding: 6145 bits a pixel).
bool is_bmp_depth(std::uint32_t bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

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

// Every image in the directory, since the decoder picks one by its own rules.
bool icon_fits(Bytes& file)
{
    unsigned char directory[6];
    if (!file.read(0, directory, sizeof directory)) return false;
    const long images = le16(directory + 4);
    for (long i = 0; i < images; ++i) {
        unsigned char entry[16];
        unsigned char bitmap[12];
        if (!file.read(6 + 16 * i, entry, sizeof entry) || !file.read(le32(entry + 12), bitmap, sizeof bitmap) ||
            !sides_fit(signed32(le32(bitmap + 4)), signed32(le32(bitmap + 8)))) {
            return false;
        }
    }
    return true;
}

// ---- JPEG ------------------------------------------------------------------------

// SOF0 to SOF15, less DHT, JPG and DAC, which share the range.
bool is_frame_header(unsigned char marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool has_no_length(unsigned char marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);  // TEM, RST0 to RST7
}

// Walks the segments up to the frame header. Bytes between segments, which
// libjpeg passes over with a warning, are refused rather than guessed at.
bool jpeg_fits(Bytes& file)
{
    unsigned char segment[10];
    for (long at = 2; file.read(at, segment, 2);) {
        const unsigned char marker = segment[1];
        if (segment[0] != 0xFF) return false;
        if (marker == 0xFF) {  // a fill byte
            ++at;
        } else if (has_no_length(marker)) {
            at += 2;
        } else if (is_frame_header(marker)) {
            // length, precision, height, width, components
            return file.read(at, segment, sizeof segment) && sides_fit(be16(segment + 7), be16(segment + 5)) &&
                   segment[9] >= 1 && segment[9] <= 4;
        } else if (marker == 0xD9 || marker == 0xDA || !file.read(at + 2, segment, 2) || be16(segment) < 2) {
            return false;  // the end or the image data before any frame header, or a broken length
        } else {
            at += 2 + long(be16(segment));
        }
    }
    return false;
}

// ---- PNM -------------------------------------------------------------------------

// One number of the header as the decoder reads it: white space and comment
// lines skipped, then the first character taken as a digit whatever it is, and
// the digits after it, all in 32 bits.
bool pnm_number(Bytes& file, std::int32_t& number)
{
    unsigned char c = 0;
    do {
        if (!file.next(c)) return false;
        if (c == '#') {
            do {
                if (!file.next(c)) return false;
            } while (c != '\r' && c != '\n');
        }
    } while (std::isspace(c));
    std::uint32_t value = 0;
    do {
        value = value * 10 + (std::uint32_t(c) - '0');
    } while (file.next(c) && std::isdigit(c));
    number = signed32(value);
    return true;
}

bool pnm_fits(Bytes& file)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    return file.go_to(2) && pnm_number(file, width) && pnm_number(file, height) && sides_fit(width, height);
}

// ---- TIFF ------------------------------------------------------------------------

constexpr unsigned TIFF_SHORT = 3;
constexpr unsigned TIFF_LONG = 4;

struct TiffSizes {
    std::uint64_t width = 0;
    std::uint64_t length = 0;
    std::uint64_t tile_width = 0;
    std::uint64_t tile_length = 0;
    std::uint64_t samples = 1;
    std::uint64_t bits = 1;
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
        for (long i = 0; i < long(u16(count)); ++i) {
            unsigned char entry[12];
            if (!file_.read(directory + 2 + 12 * i, entry, sizeof entry) || !take(entry, sizes)) return false;
        }
        return true;
    }

private:
    std::uint32_t u16(const unsigned char* b) const { return big_endian_ ? be16(b) : le16(b); }
    std::uint32_t u32(const unsigned char* b) const { return big_endian_ ? be32(b) : le32(b); }

    // A size-giving entry, its largest value kept; false for one that is not plain.
    bool take(const unsigned char* entry, TiffSizes& sizes)
    {
        std::uint64_t* kept = nullptr;
        switch (u16(entry)) {
        case 256: kept = &sizes.width; break;
        case 257: kept = &sizes.length; break;
        case 258: return take_bits(entry, sizes.bits);
        case 277: kept = &sizes.samples; break;
        case 322: kept = &sizes.tile_width; break;
        case 323: kept = &sizes.tile_length; break;
        default: return true;
        }
        const unsigned type = u16(entry + 2);
        if (u32(entry + 4) != 1 || (type != TIFF_SHORT && type != TIFF_LONG)) return false;
        const std::uint64_t value = type == TIFF_SHORT ? u16(entry + 8) : u32(entry + 8);
        if (value > *kept) *kept = value;
        return true;
    }

    // Bits per sample, one value a sample: in the entry up to two, elsewhere more.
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
        for (const unsigned char* end = at + 2 * size_t(values); at < end; at += 2) {
            if (u16(at) > bits) bits = u16(at);
        }
        return true;
    }

    Bytes& file_;
    bool big_endian_ = false;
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
           tiff_picture_fits(sizes.tile_width, sizes.tile_length, sizes);
}

// ---- XV -----------------------------------------------------------

// A header line of a plain XV thumbnail: a line end after at most 1023
// characters, none of them a carriage return or a NUL.
bool xv_line(Bytes& file, std::string& line)
{
    line.clear();
    unsigned char c = 0;
    while (file.next(c) && c != '\n') {
        if (c == '\r' || c == '\0' || line.size() == 1023) return false;
        line += char(c);
    }
    return c == '\n';
}

// Only the plain layout is taken: "P7 332", comment lines, "#END_OF_COMMENTS",
// then the width, the height and the largest value, in digits.
bool xv_fits(Bytes& file)
{
    std::string line;
    if (!file.go_to(0) || !xv_line(file, line) || line != "P7 332") return false;
    do {
        if (!xv_line(file, line) || line.empty() || line[0] != '#' || line.compare(0, 9, "#BUILTIN:") == 0) {
            return false;
        }
    } while (line.compare(0, 16, "#END_OF_COMMENTS") != 0);
    if (!xv_line(file, line) || line.find_first_not_of("0123456789 ") != std::string::npos) return false;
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

}  // namespace

bool is_unsafe_image(SDL_RWops* image)
{
    Bytes file(image);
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
    if (fstat(file, &status) != 0 || status.st_size > LARGEST_SHEET_FILE || (stream = fdopen(file, "rb")) == nullptr) {
        close(file);
        return nullptr;
    }
    SDL_RWops* image = SDL_RWFromFP(stream, 1);
    if (image == nullptr) {
        std::fclose(stream);
        return nullptr;
    }
    if (is_unsafe_image(image) || SDL_RWseek(image, 0, RW_SEEK_SET) != 0) {
        SDL_RWclose(image);
        return nullptr;
    }
    return image;
}
