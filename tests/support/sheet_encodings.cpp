// SPDX-License-Identifier: Zlib
#include "sheet_encodings.h"

#include "png_chunks.h"
#include "sheet_files.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace {

// BMP, ICO and CUR store the low byte first: le16(0x1234) gives 34 12. Bits above the sixteenth
// are dropped, and le32 relies on the two halves going out low half first.
std::string le16(std::uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
// PNG stores the high byte first: be16(0x1234) gives 12 34.
std::string be16(std::uint32_t v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

void write_whole(const std::string& path, const std::string& contents)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a tool is started on it.
    std::ofstream(path, std::ios::binary) << contents;
}

Picture identity(const Picture& picture) { return picture; }

// The distinct colours of `picture`, in order of first appearance.
std::vector<Rgb> palette_of(const Picture& picture)
{
    std::vector<Rgb> palette;
    for (const Rgb& p : picture.pixels) {
        // A colour's position here is its index in the pixel data, so the colour table must be
        // written in this same order.
        if (std::find(palette.begin(), palette.end(), p) == palette.end()) palette.push_back(p);
    }
    return palette;
}

std::uint32_t index_of(const std::vector<Rgb>& palette, const Rgb& colour)
{
    // A colour that is missing would give palette.size(), an index past the end. Callers build the
    // palette from the very picture they encode, so each lookup finds its colour.
    return std::uint32_t(std::find(palette.begin(), palette.end(), colour) - palette.begin());
}

// ---- PNG -----------------------------------------------------------------------------

struct PngKind {
    int colour_type;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    // Bits per sample, or per index for a palette picture.
    int depth;
    bool interlaced;
};

// Appends one pixel's samples; indices of fewer than 8 bits are packed by the caller.
void png_samples(std::string& row, const PngKind& kind, const Rgb& p)
{
    // At 16 bits the byte is written twice, which multiplies it by 257: 0x80 becomes 0x8080 and
    // 255 becomes 65535. Full range maps to full range, so a decoder that reduces to 8 bits gets
    // the old value back.
    const auto sample = [&](std::uint8_t v) {
        row += char(v);
        if (kind.depth == 16) row += char(v);
    };
    switch (kind.colour_type) {
    // The grey types store the red sample alone, so the picture must be grey already; the alpha
    // that goes with types 4 and 6 is fully opaque.
    case 0: sample(p.r); break;
    case 2: sample(p.r), sample(p.g), sample(p.b); break;
    case 4: sample(p.r), sample(255); break;
    default: sample(p.r), sample(p.g), sample(p.b), sample(255); break;
    }
}

// Encodes the pixels of row y at columns x0, x0 + dx and so on, which is a whole row when x0 is 0
// and dx is 1, and one row of a reduced image in an interlaced pass.
std::string png_row(const Picture& picture, const PngKind& kind, const std::vector<Rgb>& palette, int y, int x0,
                    int dx)
{
    // Each PNG row starts with its filter type; zero means unfiltered, so the samples can follow
    // as they are.
    std::string row(1, '\0');
    std::uint32_t bits = 0;
    int filled = 0;
    for (int x = x0; x < picture.width; x += dx) {
        if (kind.colour_type != 3) {
            png_samples(row, kind, picture.at(x, y));
            continue;
        }
        // Indices fill a byte from its high end: at 4 bits, 1 and then 2 give 0x12. An index too
        // large for the depth would run into its neighbour's bits, so 4 bits need a picture of at
        // most 16 colours.
        bits = bits << kind.depth | index_of(palette, picture.at(x, y));
        filled += kind.depth;
        if (filled == 8) row += char(bits), bits = 0, filled = 0;
    }
    // The leftover indices of a row move to the high end of a last byte: one 4-bit index 5 is
    // stored as 0x50. The next row then starts on a new byte.
    if (filled > 0) row += char(bits << (8 - filled));
    return row;
}

std::string png_file(const Picture& picture, const PngKind& kind)
{
    const std::vector<Rgb> palette = palette_of(picture);
    std::string raw;
    // Start and step of the seven Adam7 passes. In a picture 16 pixels wide, the first pass takes
    // columns 0 and 8 of every eighth row, and the last takes all columns of the odd rows.
    const int x0[] = {0, 4, 0, 2, 0, 1, 0};
    const int y0[] = {0, 0, 4, 0, 2, 0, 1};
    const int dx[] = {8, 8, 4, 4, 2, 2, 1};
    const int dy[] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < (kind.interlaced ? 7 : 1); ++pass) {
        const int step_x = kind.interlaced ? dx[pass] : 1;
        const int step_y = kind.interlaced ? dy[pass] : 1;
        const int first_x = kind.interlaced ? x0[pass] : 0;
        const int first_y = kind.interlaced ? y0[pass] : 0;
        // A pass without columns must leave nothing in the stream. Without this check a picture up
        // to 4 pixels wide would get bare filter bytes for the second pass. A pass without rows
        // needs no check, as its loop does not run.
        if (first_x >= picture.width) continue;
        for (int y = first_y; y < picture.height; y += step_y) raw += png_row(picture, kind, palette, y, first_x, step_x);
    }
    // compressBound is the worst case; compress takes it as the room available and replaces it
    // with the size used, to which the buffer is then cut.
    uLongf length = compressBound(uLong(raw.size()));
    std::string packed(length, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    packed.resize(length);
    // After the depth and colour type come the compression and filter methods, both zero as the
    // only ones PNG defines, and then the interlace flag.
    std::string header = be32(std::uint32_t(picture.width)) + be32(std::uint32_t(picture.height)) +
                         char(kind.depth) + char(kind.colour_type) + std::string(2, '\0') + char(kind.interlaced);
    std::string file = std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header);
    // The palette has to stand before the image data, and only colour type 3 needs one.
    if (kind.colour_type == 3) {
        std::string entries;
        for (const Rgb& p : palette) entries += {char(p.r), char(p.g), char(p.b)};
        file += png_chunk("PLTE", entries);
    }
    return file + png_chunk("IDAT", packed) + png_chunk("IEND", "");
}

// ---- BMP -----------------------------------------------------------------------------

enum class BmpKind { rgb24, top_down24, rgb32, indexed8, indexed4, indexed1, rle8, rgb555, rgb565, rgb444, os2, v5 };

int bmp_depth(BmpKind kind)
{
    // The default covers the plain, top-down, OS/2 and version 5 kinds, which differ in header or
    // row order but not in their pixels.
    switch (kind) {
    case BmpKind::rgb32: return 32;
    case BmpKind::indexed8: case BmpKind::rle8: return 8;
    case BmpKind::indexed4: return 4;
    case BmpKind::indexed1: return 1;
    case BmpKind::rgb555: case BmpKind::rgb565: case BmpKind::rgb444: return 16;
    default: return 24;
    }
}

std::uint32_t packed16(BmpKind kind, const Rgb& p)
{
    // Each channel keeps its high bits only, which is why these kinds are listed as quantised. The
    // colour 255, 128, 8 becomes 0xFC01 as 565 and 0x7E01 as 555. The shifts must agree with the
    // masks that bmp_file writes.
    if (kind == BmpKind::rgb565) return std::uint32_t(p.r >> 3) << 11 | std::uint32_t(p.g >> 2) << 5 | p.b >> 3;
    if (kind == BmpKind::rgb444) return std::uint32_t(p.r >> 4) << 8 | std::uint32_t(p.g >> 4) << 4 | p.b >> 4;
    return std::uint32_t(p.r >> 3) << 10 | std::uint32_t(p.g >> 3) << 5 | p.b >> 3;
}

// One row of pixels, padded to 4 bytes; RLE8 rows as runs ending in end-of-line.
std::string bmp_row(const Picture& picture, BmpKind kind, const std::vector<Rgb>& palette, int y)
{
    std::string row;
    const int depth = bmp_depth(kind);
    if (kind == BmpKind::rle8) {
        for (int x = 0; x < picture.width;) {
            // A run's length is one byte, so 300 equal pixels become runs of 255 and 45. It starts
            // at 1 because a zero length would mark an escape code instead of a run.
            int run = 1;
            while (x + run < picture.width && run < 255 && picture.at(x + run, y) == picture.at(x, y)) ++run;
            row += {char(run), char(index_of(palette, picture.at(x, y)))};
            x += run;
        }
        // Two zero bytes are the end-of-line code. Run-length rows are not padded to 4 bytes,
        // hence the early return.
        return row + std::string(2, '\0');
    }
    std::uint32_t bits = 0;
    int filled = 0;
    for (int x = 0; x < picture.width; ++x) {
        const Rgb& p = picture.at(x, y);
        if (depth == 24 || depth == 32) {
            // BMP stores blue first.
            row += {char(p.b), char(p.g), char(p.r)};
            if (depth == 32) row += char(255);
        } else if (depth == 16) {
            row += le16(packed16(kind, p));
        } else {
            // Packed from the high end as in png_row; at 8 bits each index completes a byte at
            // once.
            bits = bits << depth | index_of(palette, p);
            filled += depth;
            if (filled == 8) row += char(bits), bits = 0, filled = 0;
        }
    }
    // Ten 1-bit pixels leave two bits over, which are shifted up by six to form the second byte;
    // the padding then brings the row from two bytes to four.
    if (filled > 0) row += char(bits << (8 - filled));
    while (row.size() % 4 != 0) row += '\0';
    return row;
}

std::string bmp_file(const Picture& picture, BmpKind kind)
{
    const std::vector<Rgb> palette = palette_of(picture);
    const int depth = bmp_depth(kind);
    const bool indexed = depth <= 8;
    std::string colours;
    if (indexed) {
        for (const Rgb& p : palette) colours += {char(p.b), char(p.g), char(p.r), 0};
        // The header announces a full table of 1 << depth entries, so the unused ones are written
        // as zeros: 5 colours at 4 bits leave 11 entries, or 44 bytes. The subtraction is
        // unsigned, so the picture must not have more colours than the depth can index.
        colours += std::string(((size_t(1) << depth) - palette.size()) * 4, '\0');
    }
    const bool fields = kind == BmpKind::rgb565 || kind == BmpKind::rgb444;
    std::string header;
    const auto w = std::uint32_t(picture.width);
    const auto h = std::uint32_t(picture.height);
    if (kind == BmpKind::os2) {
        // The OS/2 header is 12 bytes long and has only 16 bits for each dimension.
        header = le32(12) + le16(w) + le16(h) + le16(1) + le16(24);
    } else {
        const std::uint32_t size = kind == BmpKind::v5 ? 124 : 40;
        // Compression 1 is RLE8, 3 says that channel masks are given, and 0 is plain pixels. 555
        // needs no masks because it is the standard layout at 16 bits.
        const std::uint32_t compression = kind == BmpKind::rle8 ? 1 : fields ? 3 : 0;
        // A negative height marks rows stored from the top down; 480 is written as 0xFFFFFE20, its
        // two's complement. The fields add up to 40 bytes, whatever size the first one states.
        header = le32(size) + le32(w) + le32(kind == BmpKind::top_down24 ? std::uint32_t(-int(h)) : h) + le16(1) +
                 le16(std::uint32_t(depth)) + le32(compression) + le32(0) + le32(2835) + le32(2835) +
                 le32(indexed ? std::uint32_t(1) << depth : 0) + le32(0);
        // The red, green and blue masks come directly after the 40 bytes. Being part of `header`,
        // they are counted in the pixel offset below.
        if (kind == BmpKind::rgb565) header += le32(0xF800) + le32(0x07E0) + le32(0x001F);
        if (kind == BmpKind::rgb444) header += le32(0x0F00) + le32(0x00F0) + le32(0x000F);
        // The version 5 header begins with the same 40 bytes; zeros fill it up to the 124 that its
        // size field promises.
        if (kind == BmpKind::v5) header += std::string(124 - 40, '\0');
    }
    std::string pixels;
    for (int i = 0; i < picture.height; ++i) {
        // BMP rows normally run from the bottom up, so a picture of height 3 is written as rows 2,
        // 1, 0.
        const int y = kind == BmpKind::top_down24 ? i : picture.height - 1 - i;
        pixels += bmp_row(picture, kind, palette, y);
    }
    // The end-of-bitmap code. The length is passed because the literal starts with a zero byte and
    // would otherwise make an empty string.
    if (kind == BmpKind::rle8) pixels += std::string("\0\1", 2);
    // The pixels begin after the 14-byte file header, the info header and the colour table: at 54
    // for plain 24 bits, and at 14 + 40 + 1024 = 1078 for 8 bits.
    const std::uint32_t offset = 14 + std::uint32_t(header.size() + colours.size());
    return "BM" + le32(offset + std::uint32_t(pixels.size())) + le32(0) + le32(offset) + header + colours + pixels;
}

// ---- ICO and CUR ---------------------------------------------------------------------

// One 32-bit bitmap image of an icon: its height counts the AND mask, which follows the pixels.
std::string icon_bitmap(const Picture& picture)
{
    // The 24 zero bytes complete the 40-byte header: no compression, and the sizes, resolutions
    // and colour counts left at zero.
    std::string image = le32(40) + le32(std::uint32_t(picture.width)) + le32(2 * std::uint32_t(picture.height)) +
                        le16(1) + le16(32) + std::string(24, '\0');
    // Rows go bottom up as in a BMP file, and need no padding since a pixel is 4 bytes.
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& p = picture.at(x, y);
            image += {char(p.b), char(p.g), char(p.r), char(255)};
        }
    }
    // The mask has one bit per pixel and rows padded to 4 bytes: a width of 40 takes 8 bytes a
    // row. Zero bits leave the pixels opaque.
    const size_t mask_row = (size_t(picture.width) + 31) / 32 * 4;
    return image + std::string(mask_row * size_t(picture.height), '\0');
}

// An ICO (type 1) or CUR (type 2) of the bitmap, and after it, when asked, a PNG image as well.
std::string icon_file(const Picture& picture, int type, bool png_after)
{
    const std::string bitmap = icon_bitmap(picture);
    const std::string png = png_file(picture, {2, 8, false});
    const std::uint32_t count = png_after ? 2 : 1;
    // The images start after a 6-byte directory header and 16 bytes per entry, at 22 for one image
    // and at 38 for two.
    const std::uint32_t first = 6 + 16 * count;
    const auto entry = [&](std::uint32_t size, std::uint32_t at) {
        // Each dimension has one byte here, where 0 stands for 256. Larger ones keep their low 8
        // bits, so 320 is stored as 64, and the full size is found only in the image's own header.
        // The two 16-bit fields are planes and depth in an icon, but the hotspot in a cursor, set
        // to 0, 0.
        return std::string{char(picture.width & 0xFF), char(picture.height & 0xFF), 0, 0} + le16(type == 2 ? 0 : 1) +
               le16(type == 2 ? 0 : 32) + le32(size) + le32(at);
    };
    std::string file = le16(0) + le16(std::uint32_t(type)) + le16(count) + entry(std::uint32_t(bitmap.size()), first);
    // All directory entries must come before the first image, so the PNG's offset is worked out
    // from the bitmap's size.
    if (png_after) file += entry(std::uint32_t(png.size()), first + std::uint32_t(bitmap.size()));
    return file + bitmap + (png_after ? png : "");
}

// ---- PNM -----------------------------------------------------------------------------

std::string pnm_file(const Picture& picture, int kind)
{
    // The kind is the digit after the P: 1 to 3 are text, 4 to 6 are their binary counterparts.
    // The comment line is legal in the header, and a reader has to skip it.
    std::string file = "P" + std::to_string(kind) + "\n# a sheet\n" + std::to_string(picture.width) + " " +
                       std::to_string(picture.height) + "\n";
    // Bitmaps, P1 and P4, have no maximum value; a 255 there would be read as pixel data.
    if (kind != 1 && kind != 4) file += "255\n";
    for (int y = 0; y < picture.height; ++y) {
        std::uint32_t bits = 0;
        int filled = 0;
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& p = picture.at(x, y);
            switch (kind) {
            // In PNM bitmaps a 1 is black, the reverse of a grey level. Only red is looked at here
            // and in the grey kinds, so the caller reduces the picture first.
            case 1: file += p.r == 0 ? "1 " : "0 "; break;
            case 2: file += std::to_string(p.r) + " "; break;
            case 3: file += std::to_string(p.r) + " " + std::to_string(p.g) + " " + std::to_string(p.b) + " "; break;
            case 4:
                bits = bits << 1 | (p.r == 0 ? 1 : 0);
                if (++filled == 8) file += char(bits), bits = 0, filled = 0;
                break;
            case 5: file += char(p.r); break;
            default: file += {char(p.r), char(p.g), char(p.b)}; break;
            }
        }
        // Each P4 row ends on a whole byte: at width 10 the second byte holds two pixels in its
        // high bits.
        if (kind == 4 && filled > 0) file += char(bits << (8 - filled));
        // A line break is mere white space in the text kinds, but would count as a pixel byte in
        // the binary ones.
        if (kind <= 3) file += "\n";
    }
    return file;
}

// ---- By Debian's tools -----------------------------------------------------------------

std::string jpeg_by_cjpeg(const Picture& picture, const std::string& work, const std::string& options)
{
    return cjpeg(work, picture, options);
}

// A TIFF by ppm2tiff from a PPM (or, for grey, a PGM), then through tiffcp when `copy` is given.
std::string tiff_by_tools(const Picture& picture, const std::string& work, const std::string& options,
                          const std::string& copy = "", bool grey_input = false)
{
    // The kind of input decides the samples per pixel: a PGM leads to a grey TIFF, a PPM to an RGB
    // one.
    write_whole(work + "/in.pnm", pnm_file(picture, grey_input ? 5 : 6));
    std::string command = "ppm2tiff " + options + " in.pnm out.tif";
    std::string out = "out.tif";
    if (!copy.empty()) {
        // tiffcp rewrites the first file with another layout, such as tiles, and runs only when
        // ppm2tiff has succeeded.
        command += " && tiffcp " + copy + " out.tif copy.tif";
        out = "copy.tif";
    }
    // The old outputs are removed first, so that a file left by an earlier encoding in the same
    // directory cannot pass for the result when a tool fails.
    return tool_file(work, "rm -f out.tif copy.tif && " + command, out);
}

std::string webp_by_cwebp(const Picture& picture, const std::string& work, const std::string& options)
{
    write_whole(work + "/in.ppm", ppm(picture));
    return tool_file(work, "cwebp -quiet " + options + " in.ppm -o out.webp", "out.webp");
}

// A GIF or a PCX by netpbm's pamtogif or ppmtopcx, from a PPM of `picture`.
std::string by_netpbm(const Picture& picture, const std::string& work, const std::string& command)
{
    write_whole(work + "/in.ppm", ppm(picture));
    return tool_output(work, command + " in.ppm 2>/dev/null");
}

}  // namespace

Picture grey(const Picture& picture)
{
    Picture out = picture;
    for (Rgb& p : out.pixels) {
        // The weights add up to 1000 and the 500 rounds to nearest, so the result stays within 0
        // to 255: pure red gives 76745 / 1000 = 76. A colour that is already grey keeps its value,
        // so applying this twice changes nothing.
        const auto v = std::uint8_t((299 * p.r + 587 * p.g + 114 * p.b + 500) / 1000);
        p = Rgb{v, v, v};
    }
    return out;
}

Picture black_and_white(const Picture& picture)
{
    // After grey, all three channels are equal, so testing red is enough: 127 turns black and 128
    // white. At most two colours remain, which is what the 1-bit kinds can hold.
    Picture out = grey(picture);
    for (Rgb& p : out.pixels) p = p.r < 128 ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    return out;
}

std::vector<Encoding> sheet_encodings()
{
    using W = std::function<std::string(const Picture&, const std::string&)>;
    const auto png = [](PngKind kind) -> W { return [kind](const Picture& p, const std::string&) { return png_file(p, kind); }; };
    const auto grey_png = [](PngKind kind) -> W {
        return [kind](const Picture& p, const std::string&) { return png_file(grey(p), kind); };
    };
    const auto bmp = [](BmpKind kind) -> W { return [kind](const Picture& p, const std::string&) { return bmp_file(p, kind); }; };
    const auto pnm = [](int kind) -> W { return [kind](const Picture& p, const std::string&) { return pnm_file(p, kind); }; };
    const auto tiff = [](const std::string& options, const std::string& copy = "") -> W {
        return [options, copy](const Picture& p, const std::string& work) { return tiff_by_tools(p, work, options, copy); };
    };
    const auto netpbm = [](const std::string& command) -> W {
        return [command](const Picture& p, const std::string& work) { return by_netpbm(p, work, command); };
    };
    const Likeness exact = Likeness::exact;
    return {
        {"PNG RGB", exact, identity, png({2, 8, false})},
        {"PNG RGB, 16 bits", exact, identity, png({2, 16, false})},
        {"PNG RGBA", exact, identity, png({6, 8, false})},
        {"PNG RGBA, 16 bits", exact, identity, png({6, 16, false})},
        {"PNG palette", exact, identity, png({3, 8, false})},
        {"PNG palette, 4 bits", exact, identity, png({3, 4, false})},
        {"PNG RGB interlaced", exact, identity, png({2, 8, true})},
        {"PNG palette interlaced", exact, identity, png({3, 8, true})},
        {"PNG grey", exact, grey, grey_png({0, 8, false})},
        {"PNG grey, 16 bits", exact, grey, grey_png({0, 16, false})},
        {"PNG grey and alpha", exact, grey, grey_png({4, 8, false})},
        {"PNG grey and alpha interlaced", exact, grey, grey_png({4, 8, true})},
        {"BMP 24 bits", exact, identity, bmp(BmpKind::rgb24)},
        {"BMP 24 bits top down", exact, identity, bmp(BmpKind::top_down24)},
        {"BMP 32 bits", exact, identity, bmp(BmpKind::rgb32)},
        {"BMP 8 bits", exact, identity, bmp(BmpKind::indexed8)},
        {"BMP 4 bits", exact, identity, bmp(BmpKind::indexed4)},
        {"BMP 1 bit", exact, black_and_white, [](const Picture& p, const std::string&) {
             return bmp_file(black_and_white(p), BmpKind::indexed1);
         }},
        {"BMP 8 bits RLE", exact, identity, bmp(BmpKind::rle8)},
        {"BMP 16 bits 555", Likeness::quantised, identity, bmp(BmpKind::rgb555)},
        {"BMP 16 bits 565 bitfields", Likeness::quantised, identity, bmp(BmpKind::rgb565)},
        {"BMP 16 bits 444 bitfields", Likeness::quantised, identity, bmp(BmpKind::rgb444)},
        {"BMP OS/2", exact, identity, bmp(BmpKind::os2)},
        {"BMP version 5 header", exact, identity, bmp(BmpKind::v5)},
        {"ICO", exact, identity, [](const Picture& p, const std::string&) { return icon_file(p, 1, false); }},
        {"CUR", exact, identity, [](const Picture& p, const std::string&) { return icon_file(p, 2, false); }},
        {"ICO with a PNG image after (a favicon)", exact, identity,
         [](const Picture& p, const std::string&) { return icon_file(p, 1, true); }},
        {"PNM P1", exact, black_and_white, [](const Picture& p, const std::string&) { return pnm_file(black_and_white(p), 1); }},
        {"PNM P2", exact, grey, [](const Picture& p, const std::string&) { return pnm_file(grey(p), 2); }},
        {"PNM P3", exact, identity, pnm(3)},
        {"PNM P4", exact, black_and_white, [](const Picture& p, const std::string&) { return pnm_file(black_and_white(p), 4); }},
        {"PNM P5", exact, grey, [](const Picture& p, const std::string&) { return pnm_file(grey(p), 5); }},
        {"PNM P6", exact, identity, pnm(6)},
        {"JPEG baseline", Likeness::lossy, identity,
         [](const Picture& p, const std::string& work) { return jpeg_by_cjpeg(p, work, "-quality 100 -sample 1x1"); }},
        {"JPEG baseline 4:2:0", Likeness::lossy, identity,
         [](const Picture& p, const std::string& work) { return jpeg_by_cjpeg(p, work, "-quality 95"); }},
        {"JPEG progressive", Likeness::lossy, identity,
         [](const Picture& p, const std::string& work) { return jpeg_by_cjpeg(p, work, "-quality 100 -sample 1x1 -progressive"); }},
        {"JPEG grey", Likeness::lossy, grey,
         [](const Picture& p, const std::string& work) { return jpeg_by_cjpeg(p, work, "-quality 100 -grayscale"); }},
        {"TIFF strips", exact, identity, tiff("-c none -r 16")},
        {"TIFF LZW", exact, identity, tiff("-c lzw")},
        {"TIFF Deflate", exact, identity, tiff("-c zip")},
        {"TIFF PackBits", exact, identity, tiff("-c packbits")},
        {"TIFF tiles Deflate", exact, identity, tiff("-c none", "-c zip -t -w 16 -l 16")},
        {"TIFF tiles LZW", exact, identity, tiff("-c none", "-c lzw -t -w 32 -l 32")},
        {"TIFF JPEG", Likeness::lossy, identity, tiff("-c jpeg:95 -r 16")},
        {"TIFF grey", exact, grey, [](const Picture& p, const std::string& work) {
             return tiff_by_tools(grey(p), work, "-c lzw", "", true);
         }},
        {"WebP lossy", Likeness::lossy, identity,
         [](const Picture& p, const std::string& work) { return webp_by_cwebp(p, work, "-q 100"); }},
        {"GIF", exact, identity, netpbm("pamtogif")},
        {"GIF interlaced", exact, identity, netpbm("pamtogif -interlace")},
        {"GIF without LZW compression", exact, identity, netpbm("pamtogif -nolzw")},
        {"GIF with a transparent colour", exact, identity, netpbm("pamtogif -transparent=rgb:ff/00/00")},
        {"GIF 1 bit", exact, black_and_white, [](const Picture& p, const std::string& work) {
             return by_netpbm(black_and_white(p), work, "pamtogif");
         }},
        {"PCX 8 bits", exact, identity, netpbm("ppmtopcx -8bit")},
        {"PCX 24 bits", exact, identity, netpbm("ppmtopcx -24bit")},
        {"PCX 4 planes", exact, identity, netpbm("ppmtopcx -planes 4")},
        {"PCX 1 bit", exact, black_and_white, [](const Picture& p, const std::string& work) {
             return by_netpbm(black_and_white(p), work, "ppmtopcx -planes 1");
         }},
        {"PCX away from the origin", exact, identity, netpbm("ppmtopcx -8bit -xpos 100 -ypos 20")},
    };
}
