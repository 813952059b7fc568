// SPDX-License-Identifier: Zlib
// A picture's format told from its first bytes, as file(1) would, and from
// the few fields that decide whether Norvale takes it: the compression of a
// TIFF, the coding and the size of a JPEG, the kind of a WebP.
#include "sheet_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// What the file's start shows: the format's name, and what keeps Norvale
// from it ("" for a format it takes, whose file was then damaged or too large).
struct Kind {
    std::string name;
    std::string refusal;
};

std::uint32_t le16(const std::string& b, size_t at) { return std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8; }
std::uint32_t be16(const std::string& b, size_t at) { return std::uint8_t(b[at]) << 8 | std::uint8_t(b[at + 1]); }
std::uint32_t le32(const std::string& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
std::uint32_t be32(const std::string& b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }

bool starts(const std::string& bytes, size_t at, const std::string& text)
{
    return bytes.size() >= at + text.size() && bytes.compare(at, text.size(), text) == 0;
}

// A TIFF's compression, from its first directory; 1 (none) when not found.
std::uint32_t tiff_compression(const std::string& bytes)
{
    const bool big = bytes[0] == 'M';
    const auto u16 = [&](size_t at) { return big ? be16(bytes, at) : le16(bytes, at); };
    const auto u32 = [&](size_t at) { return big ? be32(bytes, at) : le32(bytes, at); };
    const size_t directory = u32(4);
    if (directory + 2 > bytes.size()) return 1;
    for (size_t i = 0, count = u16(directory); i < count && directory + 14 + 12 * i <= bytes.size(); ++i) {
        const size_t entry = directory + 2 + 12 * i;
        if (u16(entry) == 259) return u16(entry + 2) == 3 ? u16(entry + 8) : u32(entry + 8);
    }
    return 1;
}

// The compressions Norvale takes: none, CCITT, LZW, JPEG, Deflate, PackBits.
bool plain_tiff_compression(std::uint32_t compression)
{
    for (const std::uint32_t plain : {1, 2, 3, 4, 5, 7, 8, 32773, 32946}) {
        if (compression == plain) return true;
    }
    return false;
}

Kind tiff_kind(const std::string& bytes)
{
    const std::uint32_t compression = tiff_compression(bytes);
    if (plain_tiff_compression(compression)) return {"a TIFF picture", ""};
    const char* const save = "save it as PNG, or as TIFF with Deflate or LZW";
    switch (compression) {
    case 34925: return {"a TIFF picture in LZMA compression", save};
    case 50000: return {"a TIFF picture in Zstd compression", save};
    case 50001: return {"a TIFF picture in WebP compression", save};
    case 6: return {"a TIFF picture in old-style JPEG compression", save};
    default:
        return {"a TIFF picture in a compression Norvale does not take (" + std::to_string(compression) + ")", save};
    }
}

// A JPEG's frame header, found by walking its segments: arithmetic coding is
// taken only up to 1024 x 1024 pixels.
Kind jpeg_kind(const std::string& bytes)
{
    for (size_t at = 2; at + 9 <= bytes.size() && std::uint8_t(bytes[at]) == 0xFF;) {
        const std::uint8_t marker = std::uint8_t(bytes[at + 1]);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // SOF3, 7, 11 and 15 are lossless; 5 to 7 and 13 to 15 hierarchical: libjpeg reads neither.
        if (frame && ((marker & 0x03) == 0x03 || (marker & 0x07) >= 0x05)) {
            return {"a lossless or hierarchical JPEG picture", "save it as PNG"};
        }
        if (frame && marker >= 0xC9) {
            const std::uint64_t pixels = std::uint64_t(be16(bytes, at + 5)) * be16(bytes, at + 7);
            if (pixels > 1024UL * 1024) {
                return {"an arithmetic-coded JPEG picture larger than 1024 x 1024", "save it as PNG"};
            }
        }
        if (frame || marker == 0xDA) break;
        at += 2 + be16(bytes, at + 2);
    }
    return {"a JPEG picture", ""};
}

Kind kind_of(const std::string& bytes)
{
    if (starts(bytes, 0, "\x89PNG")) return {"a PNG picture", ""};
    if (starts(bytes, 0, "\xFF\xD8")) return jpeg_kind(bytes);
    if (starts(bytes, 0, "GIF87a") || starts(bytes, 0, "GIF89a")) return {"a GIF picture", ""};
    if (starts(bytes, 0, "BM")) return {"a BMP picture", ""};
    if (starts(bytes, 0, std::string("\0\0\1\0", 4)) || starts(bytes, 0, std::string("\0\0\2\0", 4))) {
        return {"an icon", ""};
    }
    if (starts(bytes, 0, "II*") || starts(bytes, 0, std::string("MM\0*", 4))) return tiff_kind(bytes);
    if (starts(bytes, 0, "RIFF") && starts(bytes, 8, "WEBP")) {
        if (starts(bytes, 12, "VP8L")) return {"a lossless WebP picture", "save it as PNG, or as lossy WebP"};
        return {"a WebP picture", ""};
    }
    if (bytes.size() >= 66 && bytes[0] == '\x0A' && std::uint8_t(bytes[2]) <= 1) {
        // SDL_image reads version 5 only, and 1 bit a plane or 8 bits a pixel.
        if (bytes[1] != 5) return {"a PCX picture of an early version", "save it as PNG"};
        const bool packed = (bytes[3] == 2 || bytes[3] == 4) && bytes[65] == 1;
        if (packed) return {"a PCX picture of packed pixels", "save it as PNG"};
        return {"a PCX picture", ""};
    }
    if (starts(bytes, 0, "P7 332")) return {"an XV thumbnail", ""};
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6') return {"a PNM picture", ""};
    // Formats that this SDL_image reads but Norvale does not hand it: its
    // readers of them hang or crash on a damaged file.
    if (starts(bytes, 0, "gimp xcf")) return {"an XCF picture (GIMP's own)", "save it as PNG"};
    if (starts(bytes, 0, "/* XPM */")) return {"an XPM picture", "save it as PNG"};
    if (starts(bytes, 0, "FORM") && (starts(bytes, 8, "ILBM") || starts(bytes, 8, "PBM "))) {
        return {"an LBM picture", "save it as PNG"};
    }
    // Formats that SDL_image 1.2 does not read at all.
    if (starts(bytes, 0, "8BPS")) return {"a Photoshop picture", "save it as PNG"};
    if (starts(bytes, 0, "qoif")) return {"a QOI picture", "save it as PNG"};
    if (starts(bytes, 4, "ftypavif") || starts(bytes, 4, "ftypavis")) return {"an AVIF picture", "save it as PNG"};
    if (starts(bytes, 4, "ftyphei") || starts(bytes, 4, "ftypmif1")) return {"a HEIF picture", "save it as PNG"};
    if (starts(bytes, 0, "\xFF\x0A") || starts(bytes, 4, "JXL ")) return {"a JPEG XL picture", "save it as PNG"};
    if (starts(bytes, 4, "jP  ")) return {"a JPEG 2000 picture", "save it as PNG"};
    if (starts(bytes, 0, "<svg") || starts(bytes, 0, "<?xml")) return {"an SVG drawing", "save it as PNG"};
    if (starts(bytes, 0, "%PDF")) return {"a PDF document", "save it as PNG"};
    return {"", ""};
}

}  // namespace

std::string refused_sheet_line(const std::string& path, const std::string& shown_dir)
{
    const std::string sheet = "tiles.png in " + shown_dir;
    struct stat status {};
    // A missing sheet is told in the exit status's own words.
    if (stat(path.c_str(), &status) != 0) {
        return errno == ENOENT ? "" : sheet + " cannot be looked at: " + std::strerror(errno);
    }
    if (!S_ISREG(status.st_mode)) return sheet + " is not a regular file";
    // Not blocking: the name may have become a pipe since.
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) return sheet + " cannot be read: " + std::strerror(errno);
    std::string bytes(4096, '\0');
    const ssize_t got = read(file, &bytes[0], bytes.size());
    close(file);
    if (got < 0) return sheet + " cannot be read: " + std::strerror(errno);
    bytes.resize(size_t(got));
    if (bytes.empty()) return sheet + " is empty";
    const Kind kind = kind_of(bytes);
    if (kind.name.empty()) return "";
    if (!kind.refusal.empty()) return sheet + " is " + kind.name + "; " + kind.refusal;
    return sheet + " is " + kind.name + ", but damaged, larger than 2048 x 2048 pixels, or too costly to decode";
}
