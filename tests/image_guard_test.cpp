// SPDX-License-Identifier: Zlib
// The image guard reads the size that every format SDL_image recognises
// declares in its header, and refuses a picture over 2048 on either side.
// The files here are headers with no picture behind them: the guard reads
// nothing more, and the decoder is never called.
#include "guard.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string le16(std::uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
std::string be16(std::uint32_t v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
std::string zeros(size_t count) { return std::string(count, '\0'); }

// The bytes as the program reads them from a sheet file.
bool unsafe(const std::string& contents)
{
    return is_unsafe_image(std::vector<unsigned char>(contents.begin(), contents.end()));
}

// ---- A header of each format, declaring `width` x `height` ---------------------

std::string png(std::uint32_t width, std::uint32_t height)
{
    // CRCs are not looked at by the guard.
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(width) + be32(height) +
           std::string("\x08\x02\0\0\0", 5) + zeros(4) + be32(0) + "IEND" + zeros(4);
}

std::string bmp(std::uint32_t width, std::uint32_t height)
{
    return "BM" + le32(54) + zeros(4) + le32(54) + le32(40) + le32(width) + le32(height) + le16(1) + le16(24) +
           zeros(24);
}

std::string os2_bmp(std::uint32_t width, std::uint32_t height)
{
    return "BM" + le32(26) + zeros(4) + le32(26) + le32(12) + le16(width) + le16(height) + le16(1) + le16(24);
}

// Two images; the second, larger one as given, its height counting the mask.
std::string icon(int type, std::uint32_t width, std::uint32_t height)
{
    // 16 colours, so that the decoder picks the second (0: 256 colours).
    const std::string small_entry = std::string("\x10\x10\x10\0", 4) + le16(1) + le16(32) + le32(40) + le32(38);
    const std::string entry = zeros(4) + le16(1) + le16(32) + le32(40) + le32(78);
    const std::string bitmap = le32(40) + le32(16) + le32(32) + le16(1) + le16(32) + zeros(24);
    const std::string large = le32(40) + le32(width) + le32(height) + le16(1) + le16(32) + zeros(24);
    return zeros(2) + le16(type) + le16(2) + small_entry + entry + bitmap + large;
}

std::string jpeg_segment(unsigned char marker, const std::string& data)
{
    return std::string{char(0xFF), char(marker)} + be16(std::uint32_t(data.size() + 2)) + data;
}

std::string jpeg(std::uint32_t width, std::uint32_t height, int components = 3)
{
    std::string frame = "\x08" + be16(height) + be16(width) + char(components);
    for (int c = 0; c < components; ++c) frame += std::string{char(c + 1), 0x11, 0};
    return "\xFF\xD8" + jpeg_segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14)) + jpeg_segment(0xC2, frame) +
           jpeg_segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + "\x12\x34\xFF\xD9";
}

// A JPEG whose frame header is `frame` (0xC2 progressive, 0xC9 arithmetic,
// 0xCA both), of `width` x `height`, with `data` bytes of image data in its scan.
std::string jpeg_coded(unsigned char frame, std::uint32_t width, std::uint32_t height, long data)
{
    std::string file = jpeg(width, height);
    file[file.find("\xFF\xC2") + 1] = char(frame);
    return file.replace(file.find("\x12\x34\xFF\xD9"), 2, std::string(size_t(data), 'x'));
}

std::string pnm(std::uint32_t width, std::uint32_t height)
{
    return "P6\n# a comment line\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + zeros(6);
}

struct TiffTag {
    std::uint32_t tag, type, count, value;
};

// Little-endian, with every value in its entry; `extra` follows the directory.
std::string tiff(const std::vector<TiffTag>& tags, const std::string& extra = "")
{
    std::string file = "II*" + zeros(1) + le32(8) + le16(std::uint32_t(tags.size()));
    for (const TiffTag& t : tags) {
        file += le16(t.tag) + le16(t.type) + le32(t.count) + (t.type == 3 && t.count == 1 ? le16(t.value) + zeros(2)
                                                                                          : le32(t.value));
    }
    return file + zeros(4) + extra;
}

std::string tiff(std::uint32_t width, std::uint32_t height)
{
    return tiff({{256, 4, 1, width}, {257, 3, 1, height}, {277, 3, 1, 4}, {258, 3, 1, 8}});
}

std::string tiled_tiff(std::uint32_t tile_width, std::uint32_t tile_length)
{
    return tiff({{256, 3, 1, 64}, {257, 3, 1, 64}, {322, 4, 1, tile_width}, {323, 4, 1, tile_length}});
}

std::string xv(std::uint32_t width, std::uint32_t height)
{
    return "P7 332\n#XVVERSION:Version 2.28\n#END_OF_COMMENTS\n" + std::to_string(width) + " " +
           std::to_string(height) + " 255\n" + zeros(16);
}

std::string webp_riff(const std::string& chunk)
{
    return "RIFF" + le32(std::uint32_t(chunk.size() + 4)) + "WEBP" + chunk;
}

std::string webp(std::uint32_t width, std::uint32_t height)
{
    const std::string frame = std::string("\x10\x02\x00\x9D\x01\x2A", 6) + le16(width) + le16(height) + zeros(8);
    return webp_riff("VP8 " + le32(std::uint32_t(frame.size())) + frame);
}

// LZW codes as the GIF decoder reads them: least significant bit first, each
// as wide as the decoder's table then makes it, in data blocks of `block` bytes
// and an empty one after them unless `ended` is false.
std::string lzw_data(int literal_bits, const std::vector<int>& codes, size_t block = 255, bool ended = true)
{
    const int clear = 1 << literal_bits;
    int size = literal_bits + 1;
    int next = clear + 2;
    bool after_clear = true;
    std::string bytes;
    std::uint32_t bits = 0;
    int filled = 0;
    for (const int code : codes) {
        bits |= std::uint32_t(code) << filled;
        for (filled += size; filled >= 8; filled -= 8, bits >>= 8) bytes += char(bits & 0xFF);
        if (code == clear) {
            size = literal_bits + 1;
            next = clear + 2;
            after_clear = true;
        } else if (code != clear + 1) {
            if (!after_clear && next < 4096 && ++next >= 1 << size && size < 12) ++size;
            after_clear = false;
        }
    }
    if (filled > 0) bytes += char(bits & 0xFF);
    std::string blocks;
    for (size_t at = 0; at < bytes.size(); at += block) {
        const std::string piece = bytes.substr(at, block);
        blocks += char(piece.size()) + piece;
    }
    return ended ? blocks + '\0' : blocks;
}

enum class GifColours { global, local, none };

// A GIF of four colours whose first image is `width` x `height` with the
// codes `data`, literals of `literal_bits`, after the blocks `before`.
std::string gif(std::uint32_t width, std::uint32_t height, const std::string& data, const std::string& before = "",
                GifColours colours = GifColours::global, int literal_bits = 2)
{
    const std::string table = std::string("\0\0\0\0\xFF\xFF\xFF\0\0\0\xFF\0", 12);
    const bool global = colours == GifColours::global;
    const bool local = colours == GifColours::local;
    return "GIF89a" + le16(width) + le16(height) + char(global ? 0x81 : 0) + zeros(2) + (global ? table : "") +
           before + "," + zeros(4) + le16(width) + le16(height) + char(local ? 0x81 : 0) + (local ? table : "") +
           char(literal_bits) + data + ";";
}

std::string gif(std::uint32_t width, std::uint32_t height)
{
    return gif(width, height, lzw_data(2, {4, 0, 1, 2, 5}));
}

// A PCX of `planes` planes of `bits` a pixel and `line` bytes a row and plane
// (the width when 0), each row one run of zeros unless not `coded`, with an
// 8-bit picture's palette after it.
std::string pcx(std::uint32_t width, std::uint32_t height, int bits = 8, int planes = 1, int line = 0,
                bool coded = true, std::uint32_t left = 0)
{
    const std::uint32_t row_line = line != 0 ? std::uint32_t(line) : width;
    std::string file = std::string{10, 5, char(coded), char(bits)} + le16(left) + le16(0) + le16(left + width - 1) +
                       le16(height - 1) + le16(72) + le16(72) + zeros(49) + char(planes) + le16(row_line) + le16(1) +
                       zeros(58);
    const std::uint32_t row = std::uint32_t(planes) * (row_line & 0xFFFF);
    for (std::uint32_t y = 0; y < height && row < 0x8000; ++y) {
        if (!coded) {
            file += zeros(row);
            continue;
        }
        for (std::uint32_t left_in_row = row; left_in_row > 0;) {
            const std::uint32_t run = std::min<std::uint32_t>(left_in_row, 63);
            file += std::string{char(0xC0 | run), 0};
            left_in_row -= run;
        }
    }
    return bits == 8 && planes == 1 ? file + "\x0C" + zeros(768) : file;
}

// ---- The table ---------------------------------------------------------------------

struct Format {
    const char* name;
    std::function<std::string(std::uint32_t, std::uint32_t)> header;
};

const Format FORMATS[] = {
    {"PNG", png},
    {"BMP", bmp},
    {"OS/2 BMP", os2_bmp},
    // An icon's bitmap header gives twice the picture's height, the mask's rows counted.
    {"ICO", [](std::uint32_t w, std::uint32_t h) { return icon(1, w, 2 * h); }},
    {"CUR", [](std::uint32_t w, std::uint32_t h) { return icon(2, w, 2 * h); }},
    {"JPEG", [](std::uint32_t w, std::uint32_t h) { return jpeg(w, h); }},
    {"PNM", pnm},
    {"TIFF", [](std::uint32_t w, std::uint32_t h) { return tiff(w, h); }},
    {"tiled TIFF", tiled_tiff},
    {"XV", xv},
    {"WebP", webp},
    // The top two bits of each side ask for scaling, and are not the side's.
    {"WebP with its scale bits set", [](std::uint32_t w, std::uint32_t h) { return webp(w | 0xC000, h | 0x4000); }},
    {"GIF", [](std::uint32_t w, std::uint32_t h) { return gif(w, h); }},
    {"PCX", [](std::uint32_t w, std::uint32_t h) { return pcx(w, h); }},
};

TEST(ImageGuard, EveryFormatIsTakenUpTo2048OnEachSide)
{
    for (const Format& format : FORMATS) {
        EXPECT_FALSE(unsafe(format.header(16, 16))) << format.name;
        EXPECT_FALSE(unsafe(format.header(2048, 2048))) << format.name;
        EXPECT_TRUE(unsafe(format.header(2049, 16))) << format.name;
        EXPECT_TRUE(unsafe(format.header(16, 2049))) << format.name;
    }
}

TEST(ImageGuard, SizesThatOverflowAreRefused)
{
    EXPECT_TRUE(unsafe(png(16, 0x80000010))) << "PNG";
    EXPECT_TRUE(unsafe(bmp(16, 0x80000000))) << "the most negative BMP height";
    EXPECT_TRUE(unsafe(tiff(0xFFFFFFFF, 16))) << "TIFF";
    // The PNM decoder adds up digits in 32 bits, so 2^32 + 16 reads as 16: taken.
    EXPECT_FALSE(unsafe("P6\n4294967312 16\n255\n" + zeros(6)));
    EXPECT_TRUE(unsafe("P6\n4294969345 16\n255\n" + zeros(6))) << "2^32 + 2049 reads as 2049";
}

TEST(ImageGuard, WhatTheDecodersWouldAllocateBeyondThePictureIsBounded)
{
    EXPECT_TRUE(unsafe(jpeg(64, 64, 5))) << "JPEG with 5 components";
    EXPECT_FALSE(unsafe(jpeg(2048, 2048, 4))) << "CMYK JPEG";
    // 2048 x 2048 at 16 bits a sample, four samples: 32 MiB of samples.
    EXPECT_TRUE(unsafe(tiff({{256, 3, 1, 2048}, {257, 3, 1, 2048}, {277, 3, 1, 4}, {258, 3, 1, 16}})));
    EXPECT_FALSE(unsafe(tiff({{256, 3, 1, 2048}, {257, 3, 1, 1024}, {277, 3, 1, 4}, {258, 3, 1, 16}})));
    // Bits per sample as an array after the directory, one of them large.
    const std::string bits = le16(8) + le16(8) + le16(8) + le16(64);
    EXPECT_TRUE(unsafe(tiff({{256, 3, 1, 1024}, {257, 3, 1, 1024}, {277, 3, 1, 4}, {258, 3, 4, 8 + 2 + 4 * 12 + 4}},
                            bits)));
    // A BMP of 6145 bits a pixel, which SDL's conversion crashes on (a fuzzing
    // finding), in either header: the depth is at 28 in Windows', at 24 in OS/2's.
    for (const auto& [header, depth_at] : {std::pair{bmp(8, 8), 28}, std::pair{os2_bmp(8, 8), 24}}) {
        std::string deep = header;
        deep.replace(size_t(depth_at), 2, le16(6145));
        EXPECT_TRUE(unsafe(deep)) << depth_at;
        for (const std::uint32_t bits : {1, 4, 8, 16, 24, 32}) {
            deep.replace(size_t(depth_at), 2, le16(bits));
            EXPECT_FALSE(unsafe(deep)) << bits << " at " << depth_at;
        }
    }
    // The RIFF length is what the WebP reader allocates and reads.
    std::string long_riff = webp(16, 16);
    long_riff.replace(4, 4, le32(0x7FFFFFF0));
    EXPECT_TRUE(unsafe(long_riff));
    // So is the length of its first chunk (a fuzzing finding: 64 MB from 117 bytes).
    std::string long_chunk = webp(16, 16);
    long_chunk.replace(16, 4, le32(0x0400003A));
    EXPECT_TRUE(unsafe(long_chunk));
}

TEST(ImageGuard, HeadersThatADecoderCouldReadOtherwiseAreRefused)
{
    // Fill bytes before a marker are stepped over, as libjpeg does.
    std::string filled = jpeg(16, 4096);
    filled.insert(filled.find("\xFF\xC2"), "\xFF\xFF");
    EXPECT_TRUE(unsafe(filled));
    // A JPEG without a frame header before its image data.
    EXPECT_TRUE(unsafe("\xFF\xD8" + jpeg_segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + "\xFF\xD9"));
    // A TIFF width given as a type other than SHORT or LONG, or as two values.
    EXPECT_TRUE(unsafe(tiff({{256, 3, 2, 16}, {257, 3, 1, 16}})));
    EXPECT_TRUE(unsafe(tiff({{256, 16, 1, 16}, {257, 3, 1, 16}})));
    // An XV header with a carriage return, which readers split differently.
    std::string xv_cr = xv(16, 16);
    xv_cr.insert(xv_cr.find("2.28") + 4, "\r");
    EXPECT_TRUE(unsafe(xv_cr));
}

TEST(ImageGuard, APngIsTakenOnlyWithWholeChunksUpToIend)
{
    const std::string whole = png(16, 16);
    EXPECT_FALSE(unsafe(whole));
    for (size_t cut = 8; cut < whole.size(); ++cut) EXPECT_TRUE(unsafe(whole.substr(0, cut))) << cut;
}

TEST(ImageGuard, XpmXcfAndLbmAreRefusedWhateverTheirSize)
{
    EXPECT_TRUE(unsafe("/* XPM */\nstatic char *sheet[] = {\n\"1 1 1 1\",\n\"a c #00FFFF\",\n\"a\"\n};\n"));
    EXPECT_TRUE(unsafe(std::string("gimp xcf file\0", 14) + be32(8) + be32(8) + zeros(12)));
    EXPECT_TRUE(unsafe("FORM" + be32(40) + "ILBM" + "BMHD" + be32(20) + be16(8) + be16(8) + zeros(16) + "BODY" +
                       be32(0)));
}

TEST(ImageGuard, FilesNoReaderClaimsAreLeftToTheDecoder)
{
    EXPECT_FALSE(unsafe(""));
    EXPECT_FALSE(unsafe("not a picture\n"));
    EXPECT_FALSE(unsafe(std::string("\x89PN", 3)));
}

// ---- Reading as the decoders read ---------------------------------------------------

TEST(ImageGuard, JpegFillBytesAreSteppedOverAsLibjpegDoes)
{
    std::string filled = jpeg(16, 16);
    filled.insert(filled.find("\xFF\xC2"), "\xFF\xFF\xFF");
    EXPECT_FALSE(unsafe(filled)) << "fill before the frame header";
    std::string tall = jpeg(16, 4096);
    tall.insert(tall.find("\xFF\xC2"), "\xFF\xFF");
    EXPECT_TRUE(unsafe(tall)) << "the frame header after fill still read";
    std::string in_data = jpeg(16, 16);
    in_data.insert(in_data.find("\xFF\xD9"), "\xFF\xFF");
    EXPECT_FALSE(unsafe(in_data)) << "fill before the end marker";
}

// A progressive frame with `scans` scans, each with stuffed bytes and restart markers in its data.
std::string jpeg_with_scans(std::uint32_t width, std::uint32_t height, int scans)
{
    std::string file = jpeg(width, height);
    file.erase(file.find("\xFF\xDA"));
    for (int i = 0; i < scans; ++i) {
        file += jpeg_segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) +
                std::string("\x12\xFF\x00\x34\xFF\xD0\x56", 7);
    }
    return file + "\xFF\xD9";
}

TEST(ImageGuard, AJpegOfManyScansOrSegmentsIsRefused)
{
    EXPECT_FALSE(unsafe(jpeg_with_scans(2048, 2048, 64)));
    EXPECT_TRUE(unsafe(jpeg_with_scans(2048, 2048, 65)));
    EXPECT_TRUE(unsafe(jpeg_with_scans(16, 16, 1000)));
    EXPECT_FALSE(unsafe(jpeg_with_scans(16, 16, 3))) << "stuffed bytes and restart markers in the image data";
    std::string comments = jpeg(16, 16);
    std::string many;
    for (int i = 0; i < 5000; ++i) many += jpeg_segment(0xFE, "c");
    comments.insert(2, many);
    EXPECT_TRUE(unsafe(comments));
    comments.erase(2, many.size() / 2);
    EXPECT_FALSE(unsafe(comments)) << "2500 comments";
}

TEST(ImageGuard, ATiffTagGivenTwiceIsJudgedByItsFirstValueAsLibtiffDoes)
{
    EXPECT_TRUE(unsafe(tiff({{256, 3, 1, 4096}, {257, 3, 1, 16}, {256, 3, 1, 16}})));
    EXPECT_FALSE(unsafe(tiff({{256, 3, 1, 16}, {257, 3, 1, 16}, {256, 4, 1, 4096}})));
    EXPECT_TRUE(unsafe(tiff({{256, 3, 1, 16}, {257, 3, 1, 16}, {258, 3, 1, 64}, {258, 3, 1, 8}})));
}

TEST(ImageGuard, TwoBitsPerSampleValuesLieInTheEntryItself)
{
    // Grey and alpha, 8 bits each: the two shorts fill the value field.
    const auto grey_alpha = [](std::uint32_t bits) {
        std::string file = tiff({{256, 3, 1, 16}, {257, 3, 1, 16}, {277, 3, 1, 2}, {258, 3, 2, 0}});
        file.replace(8 + 2 + 3 * 12 + 8, 4, le16(bits) + le16(8));
        return file;
    };
    EXPECT_FALSE(unsafe(grey_alpha(8)));
    EXPECT_TRUE(unsafe(grey_alpha(64)));
}

// `count` private tags of UNDEFINED data, all pointing at the same `length` bytes.
std::string tiff_sharing_data(int count, std::uint32_t length)
{
    std::vector<TiffTag> tags = {{256, 3, 1, 16}, {257, 3, 1, 16}};
    const std::uint32_t data_at = 8 + 2 + 12 * std::uint32_t(count + 2) + 4;
    for (int i = 0; i < count; ++i) tags.push_back({std::uint32_t(40000 + i), 7, length, data_at});
    return tiff(tags, zeros(length));
}

TEST(ImageGuard, ATiffWhoseTagsShareTheirDataOrAreTooManyIsRefused)
{
    EXPECT_FALSE(unsafe(tiff_sharing_data(1, 4096)));
    EXPECT_TRUE(unsafe(tiff_sharing_data(2, 4096)));
    EXPECT_TRUE(unsafe(tiff_sharing_data(40, 64 * 1024)));
    // Data of its own for each tag, but more tags than any sheet has.
    std::vector<TiffTag> tags = {{256, 3, 1, 16}, {257, 3, 1, 16}};
    for (std::uint32_t i = 0; i < 510; ++i) tags.push_back({40000 + i, 3, 1, 0});
    EXPECT_FALSE(unsafe(tiff(tags)));
    tags.push_back({41000, 3, 1, 0});
    EXPECT_TRUE(unsafe(tiff(tags)));
}

TEST(ImageGuard, ATiffIsTakenOnlyInACompressionOfBoundedCost)
{
    for (const std::uint32_t compression : {1, 2, 3, 4, 5, 7, 8, 32773, 32946}) {
        EXPECT_FALSE(unsafe(tiff({{256, 3, 1, 64}, {257, 3, 1, 64}, {259, 3, 1, compression}}))) << compression;
    }
    EXPECT_TRUE(unsafe(tiff({{256, 3, 1, 64}, {257, 3, 1, 64}, {259, 3, 1, 50000}}))) << "ZSTD";
    EXPECT_TRUE(unsafe(tiff({{256, 3, 1, 64}, {257, 3, 1, 64}, {259, 3, 1, 6}}))) << "old JPEG";
    // JPEG strips of up to 16 scans each; more, which libtiff takes up to 100
    // a strip, are refused.
    const auto jpeg_strips = [](int scans, const std::string& frame = "") {
        std::string strip = "\xFF\xD8" + frame;
        for (int i = 0; i < scans; ++i) strip += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x12", 11);
        strip += "\xFF\xD9";
        const std::uint32_t data_at = 8 + 2 + 12 * 6 + 4 + 8;
        const auto length = std::uint32_t(strip.size());
        return tiff({{256, 3, 1, 2048}, {257, 3, 1, 2048}, {259, 3, 1, 7}, {273, 4, 2, data_at - 8}, {278, 3, 1, 1024},
                     {279, 3, 2, length | length << 16}},
                    le32(data_at) + le32(data_at + length) + strip + strip);
    };
    EXPECT_FALSE(unsafe(jpeg_strips(1)));
    EXPECT_FALSE(unsafe(jpeg_strips(16)));
    EXPECT_TRUE(unsafe(jpeg_strips(17)));
    // Sequential Huffman coding only: progressive and arithmetic-coded strips cost many times as much.
    const std::string frame = be16(11) + "\x08" + be16(16) + be16(16) + "\x01\x01\x11\x00";
    EXPECT_FALSE(unsafe(jpeg_strips(1, "\xFF\xC0" + frame))) << "baseline";
    EXPECT_FALSE(unsafe(jpeg_strips(1, "\xFF\xC1" + frame))) << "extended";
    for (const char* coding : {"\xFF\xC2", "\xFF\xC9", "\xFF\xCA"}) {
        EXPECT_TRUE(unsafe(jpeg_strips(1, coding + frame))) << int(std::uint8_t(coding[1]));
    }
    // A baseline JPEG's image data is bounded by the file's length alone.
    EXPECT_FALSE(unsafe(jpeg_coded(0xC0, 2048, 2048, 20L * 1024 * 1024)));
}

TEST(ImageGuard, ATopDownBmpIsTaken)
{
    EXPECT_FALSE(unsafe(bmp(16, std::uint32_t(-16))));
    EXPECT_FALSE(unsafe(bmp(2048, std::uint32_t(-2048))));
    EXPECT_TRUE(unsafe(bmp(16, std::uint32_t(-2049))));
}

TEST(ImageGuard, APnmCommentEndsAtACarriageReturnAsInTheDecoder)
{
    // The decoder reads 4096 as the width here, after the comment "#c".
    EXPECT_TRUE(unsafe("P6\n#c\r4096 16\n16 16\n255\n" + zeros(768)));
    EXPECT_FALSE(unsafe("P6\n#c\r16 16\n4096 16\n255\n" + zeros(768)));
}

TEST(ImageGuard, ATextHeaderThatTheDecoderReadsByteByByteIsKeptShort)
{
    const std::string comments = "#" + std::string(1000, 'c') + "\n";
    std::string lines;
    while (lines.size() < 60 * 1024) lines += comments;
    EXPECT_FALSE(unsafe("P6\n" + lines + "16 16\n255\n" + zeros(768))) << "60 KiB of PNM comments";
    EXPECT_TRUE(unsafe("P6\n" + lines + lines + "16 16\n255\n" + zeros(768))) << "120 KiB";
    std::string xv_long = xv(16, 16);
    xv_long.insert(xv_long.find("#END"), lines);
    EXPECT_FALSE(unsafe(xv_long)) << "60 KiB of XV comments";
    xv_long.insert(xv_long.find("#END"), lines);
    EXPECT_TRUE(unsafe(xv_long)) << "120 KiB";
    // P1 to P3 are read a byte at a time all through; P4 to P6 are not.
    const std::string values(5 * 1024 * 1024, ' ');
    EXPECT_TRUE(unsafe("P3\n16 16\n255\n" + values));
    EXPECT_FALSE(unsafe("P3\n16 16\n255\n" + values.substr(0, 3 * 1024 * 1024)));
    EXPECT_FALSE(unsafe("P6\n2048 1024\n255\n" + zeros(2048 * 1024 * 3)));
}

// ---- PNG streams ---------------------------------------------------------------------

std::string png_chunk(const std::string& type, const std::string& data)
{
    return be32(std::uint32_t(data.size())) + type + data + zeros(4);  // the guard ignores CRCs
}

std::string deflated(const std::string& data)
{
    uLongf length = compressBound(uLong(data.size()));
    std::string out(length, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                       uLong(data.size())),
              Z_OK);
    out.resize(length);
    return out;
}

// An 8-bit PNG of `colour_type` whose image data inflates to `raw` bytes, with `before` ahead of IDAT.
std::string png_inflating_to(std::uint32_t width, std::uint32_t height, int colour_type, bool interlaced, size_t raw,
                             const std::string& before = "")
{
    const std::string header = be32(width) + be32(height) + char(8) + char(colour_type) + zeros(2) + char(interlaced);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + before +
           png_chunk("IDAT", deflated(zeros(raw))) + png_chunk("IEND", "");
}

TEST(ImageGuard, APngStreamIsTakenUpToWhatItsPictureNeeds)
{
    const size_t slack = 64 * 1024;
    // RGB: 3 bytes a pixel and a filter byte a row.
    EXPECT_FALSE(unsafe(png_inflating_to(240, 240, 2, false, 240 * 721)));
    EXPECT_FALSE(unsafe(png_inflating_to(240, 240, 2, false, 240 * 721 + slack)));
    EXPECT_TRUE(unsafe(png_inflating_to(240, 240, 2, false, 240 * 721 + slack + 1)));
    // Adam7 on 5 x 5 grey and alpha: passes of 1x1, 1x1, 2x1, 1x2, 3x1, 2x3 and 5x2
    // pixels, of 2 bytes each and a filter byte a row.
    const size_t adam7 = 3 + 3 + 5 + 2 * 3 + 7 + 3 * 5 + 2 * 11;
    EXPECT_FALSE(unsafe(png_inflating_to(5, 5, 4, true, adam7 + slack)));
    EXPECT_TRUE(unsafe(png_inflating_to(5, 5, 4, true, adam7 + slack + 1)));
    EXPECT_TRUE(unsafe(png_inflating_to(5, 5, 4, false, 5 * 11 + slack + 1)));
    // Far more than the picture: some 64 KB that inflate to 64 MiB.
    EXPECT_TRUE(unsafe(png_inflating_to(16, 16, 2, false, 64u << 20)));
}

TEST(ImageGuard, APngsCompressedTextBeforeItsImageIsBounded)
{
    const std::string mebibyte = deflated(zeros((1 << 20) + 1));
    const std::string half = deflated(zeros(1 << 19));
    const std::string fine = png_chunk("zTXt", std::string("k\0\0", 3) + half);
    EXPECT_FALSE(unsafe(png_inflating_to(16, 16, 2, false, 16 * 49, fine)));
    EXPECT_TRUE(unsafe(png_inflating_to(16, 16, 2, false, 16 * 49, fine + fine + fine)));
    EXPECT_TRUE(unsafe(png_inflating_to(16, 16, 2, false, 16 * 49, png_chunk("zTXt", std::string("k\0\0", 3) + mebibyte))));
    const std::string profile = png_chunk("iCCP", std::string("p\0\0", 3) + mebibyte);
    EXPECT_TRUE(unsafe(png_inflating_to(16, 16, 2, false, 16 * 49, profile + profile)));
    const std::string itxt = png_chunk("iTXt", std::string("k\0\1\0en\0k\0", 9) + mebibyte);
    EXPECT_TRUE(unsafe(png_inflating_to(16, 16, 2, false, 16 * 49, itxt + itxt)));
    // Uncompressed iTXt is not inflated, whatever it holds.
    const std::string plain = png_chunk("iTXt", std::string("k\0\0\0en\0k\0", 9) + mebibyte);
    EXPECT_FALSE(unsafe(png_inflating_to(16, 16, 2, false, 16 * 49, plain + plain)));
}

TEST(ImageGuard, APngOfMillionsOfChunksIsRefused)
{
    std::string empty;
    for (int i = 0; i < 70000; ++i) empty += png_chunk("abCd", "");
    const std::string raw = zeros(16 * 49);
    EXPECT_TRUE(unsafe(png_inflating_to(16, 16, 2, false, raw.size(), empty)));
    EXPECT_FALSE(unsafe(png_inflating_to(16, 16, 2, false, raw.size(), empty.substr(0, 12 * 60000))));
}

// ---- ICO and CUR ---------------------------------------------------------------------

TEST(ImageGuard, TheIconImageTheDecoderPicksIsTheOneJudged)
{
    const std::string png_signature("\x89PNG\r\n\x1a\n", 8);
    // A 256-colour PNG image first and a 16-colour bitmap: the decoder picks
    // the PNG, refuses it unread and fails; the guard leaves it to that.
    const std::string png_first = zeros(2) + le16(1) + le16(2) + zeros(4) + le16(1) + le16(32) + le32(48) + le32(38) +
                                  std::string("\x10\x10\x10\0", 4) + le16(1) + le16(32) + le32(40) + le32(86) +
                                  png_signature + be32(13) + "IHDR" + be32(256) + be32(256) + zeros(28) + le32(40) +
                                  le32(16) + le32(32) + le16(1) + le16(32) + zeros(24);
    EXPECT_FALSE(unsafe(png_first));
    // The usual favicon layout: a bitmap first, and a PNG of the same colours after it, never read.
    std::string bitmap_first = png_first;
    bitmap_first.replace(6 + 12, 4, le32(86));
    bitmap_first.replace(6 + 16 + 2, 1, std::string(1, '\0'));
    bitmap_first.replace(6 + 16 + 12, 4, le32(38));
    EXPECT_FALSE(unsafe(bitmap_first));
    EXPECT_FALSE(unsafe(icon(1, 16, 32)));
    EXPECT_TRUE(unsafe(icon(1, 16, 8192))) << "the picked bitmap's size is read";
    // Of two images with as many colours, the first is decoded and judged.
    std::string first_large = icon(1, 16, 8192);
    first_large.replace(6 + 2, 1, std::string(1, '\0'));  // 256 colours, as the second
    first_large.replace(6 + 12, 4, le32(78));             // and the large bitmap
    first_large.replace(6 + 16 + 12, 4, le32(38));        // the small one second
    EXPECT_TRUE(unsafe(first_large));
    std::string first_small = icon(1, 16, 8192);
    first_small.replace(6 + 2, 1, std::string(1, '\0'));
    EXPECT_FALSE(unsafe(first_small));
}

// ---- GIF and PCX --------------------------------------------------------------------

struct Case {
    const char* name;
    std::string file;
    bool taken;
};

void expect_each(const std::vector<Case>& cases)
{
    for (const Case& c : cases) EXPECT_EQ(unsafe(c.file), !c.taken) << c.name;
}

TEST(ImageGuard, AGifIsWalkedAsItsDecoderWalksIt)
{
    const std::string codes = lzw_data(2, {4, 0, 1, 2, 5});
    const std::string whole = gif(16, 16, codes, std::string("!\xFE\x03" "abc\0", 7));
    expect_each({
        {"a comment before the image", whole, true},
        {"a comment of two blocks", gif(16, 16, codes, std::string("!\xFE\x03" "abc\x02" "de\0", 10)), true},
        {"cut inside the comment, where the decoder loops for ever", whole.substr(0, whole.find("abc") + 2), false},
        {"cut before the image", whole.substr(0, whole.find(',')), false},
        // The decoder takes a graphic control extension's first block, empty
        // or not, before it looks for the empty block that ends it.
        {"a graphic control extension with an empty first block",
         gif(16, 16, codes, std::string("!\xF9\0\x02" "ab\0", 7)), true},
        {"a byte the decoder would pass over", gif(16, 16, codes, std::string(1, '\0')), false},
        {"a trailer before any image", gif(16, 16, codes, ";"), false},
        {"an image of no width", gif(0, 16, codes), false},
        {"an image of no height", gif(16, 0, codes), false},
        {"no colour table at all", gif(16, 16, codes, "", GifColours::none), false},
        // Eight clear codes fill three bytes: the data ends with them, no pixel read.
        {"no colour table, and no pixels to need one", gif(16, 16, lzw_data(2, std::vector<int>(8, 4)), "",
                                                            GifColours::none), false},
        {"a colour table, and no pixels", gif(16, 16, lzw_data(2, std::vector<int>(8, 4))), true},
        {"a colour table of its own", gif(16, 16, codes, "", GifColours::local), true},
        {"literals of 1 bit", gif(16, 16, lzw_data(1, {2, 0, 1, 3}), "", GifColours::global, 1), false},
        {"literals of 9 bits", gif(16, 16, lzw_data(9, {512, 0, 513}), "", GifColours::global, 9), false},
    });
}

TEST(ImageGuard, AGifsCodesAreReadBitForBitAsItsDecoderReadsThem)
{
    const auto with = [](const std::vector<int>& codes) { return gif(16, 16, lzw_data(2, codes)); };
    expect_each({
        {"the code being made, from the one before", with({4, 0, 6, 5}), true},
        {"a code past the table", with({4, 0, 7, 5}), false},
        {"a first code that is no literal", with({4, 5}), false},
        {"a first code after a clear that is no literal", with({4, 0, 4, 6, 5}), false},
        {"a literal past the colours", gif(16, 16, lzw_data(3, {8, 3, 9}), "", GifColours::global, 3), true},
        {"a literal past the colours", gif(16, 16, lzw_data(3, {8, 4, 9}), "", GifColours::global, 3), false},
        {"no end code, the image not full, the data cut", gif(16, 16, lzw_data(2, {4, 0}, 255, false)), false},
        {"no end code, the image full", with(std::vector<int>(257, 0)), true},
        {"the end code, then no empty block", gif(16, 16, lzw_data(2, {4, 0, 5}, 255, false)), true},
        {"9-bit codes in blocks of 255", gif(16, 16, lzw_data(8, {256, 0, 1, 257}), "", GifColours::global, 8), true},
        // A block shorter than the code: the decoder takes the rest of the
        // code from stale bytes.
        {"9-bit codes in blocks of 1", gif(16, 16, lzw_data(8, {256, 0, 1, 257}, 1), "", GifColours::global, 8),
         false},
    });
}

// `count` clear codes, each with a literal after it, in a 16 x 16 image.
std::string gif_of_clears(int count)
{
    std::vector<int> codes;
    for (int i = 0; i < count; ++i) codes.insert(codes.end(), {4, 0});
    codes.push_back(5);
    return gif(16, 16, lzw_data(2, codes));
}

TEST(ImageGuard, APcxIsTakenOnlyWithRowsThatFitItsSurface)
{
    std::string unmarked = pcx(16, 16);
    unmarked[unmarked.size() - 769] = '\x0B';
    // Pixels of 12, the palette's mark, and a palette cut short: read from
    // the header on, the pixels would pass for the mark and the palette.
    std::string marks = pcx(16, 16, 8, 1, 0, false);
    marks.replace(128, 256, std::string(256, '\x0C'));
    marks.resize(marks.size() - 100);
    std::string reversed = pcx(16, 16);
    reversed.replace(8, 2, le16(0xFFFF));  // the right edge left of the left one
    expect_each({
        {"8 bits", pcx(16, 16), true},
        {"24 bits", pcx(16, 16, 8, 3), true},
        {"4 planes of 1 bit", pcx(16, 16, 1, 4, 2), true},
        {"not run-length coded", pcx(16, 16, 8, 1, 0, false), true},
        {"away from the origin", pcx(16, 16, 8, 1, 0, true, 30000), true},
        {"left of the origin, the corners being signed", pcx(16, 16, 8, 1, 0, true, 0xFFF6), true},
        {"the right edge left of the left one", reversed, false},
        {"a row longer than the surface's", pcx(16, 16, 8, 1, 17), false},
        {"a negative row", pcx(16, 16, 8, 1, 0xFFF0), false},
        {"a 24-bit row shorter than the picture", pcx(16, 16, 8, 3, 15), false},
        {"a 1-bit row shorter than the picture", pcx(16, 16, 1, 1, 1), false},
        {"2 bits, which the decoder does not read", pcx(16, 16, 2, 1, 4), false},
        {"cut inside the image data", pcx(16, 16).substr(0, 128 + 20), false},
        {"no palette mark", unmarked, false},
        {"pixels of the palette's mark, the palette cut short", marks, false},
        {"cut inside the palette", pcx(16, 16).substr(0, pcx(16, 16).size() - 1), false},
    });
}

// ---- Every bound at its edge ------------------------------------------------------------

// A JPEG of `count` marker segments: its APP0, frame header and scan, and comments.
std::string jpeg_of_segments(long count)
{
    std::string file = jpeg(16, 16);
    std::string comments;
    for (long i = 3; i < count; ++i) comments += jpeg_segment(0xFE, "c");
    return file.insert(2, comments);
}

// A PNG of `count` chunks, IHDR, IDAT and IEND among them.
std::string png_of_chunks(long count)
{
    std::string empty;
    for (long i = 3; i < count; ++i) empty += png_chunk("abCd", "");
    return png_inflating_to(16, 16, 2, false, 16 * 49, empty);
}

// A header of `length` bytes up to the end of its last line, padded with
// comment lines of at most 1000 bytes.
std::string padded_header(const std::string& first, const std::string& rest, long length)
{
    std::string header = first;
    for (long left = length - long(first.size() + rest.size()); left > 0;) {
        const long line = std::min(left, 1000L);
        header += "#" + std::string(size_t(line - 2), 'c') + "\n";
        left -= line;
    }
    return header + rest;
}

struct Bound {
    const char* name;
    long edge;  // as docs/sheets.md states it
    std::function<std::string(long)> file;
};

const Bound BOUNDS[] = {
    {"JPEG segments", 4096, jpeg_of_segments},
    {"JPEG scans", 64, [](long n) { return jpeg_with_scans(2048, 2048, int(n)); }},
    {"JPEG components", 4, [](long n) { return jpeg(64, 64, int(n)); }},
    {"progressive JPEG image data", 16L * 1024 * 1024, [](long n) { return jpeg_coded(0xC2, 2048, 2048, n); }},
    {"arithmetic-coded JPEG image data", 4L * 1024 * 1024, [](long n) { return jpeg_coded(0xC9, 512, 512, n); }},
    {"arithmetic-coded progressive JPEG image data", 4L * 1024 * 1024,
     [](long n) { return jpeg_coded(0xCA, 512, 512, n); }},
    {"arithmetic-coded JPEG rows 1024 wide", 1024, [](long n) { return jpeg_coded(0xC9, 1024, std::uint32_t(n), 2); }},
    {"PNG chunks", 64L * 1024, png_of_chunks},
    {"PNG image data past the picture's", 64L * 1024,
     [](long n) { return png_inflating_to(240, 240, 2, false, 240 * 721 + size_t(n)); }},
    {"PNG compressed text inflated", 1024L * 1024,
     [](long n) {
         return png_inflating_to(16, 16, 2, false, 16 * 49,
                                 png_chunk("zTXt", std::string("k\0\0", 3) + deflated(zeros(size_t(n)))));
     }},
    {"PNM header", 64L * 1024,
     [](long n) { return padded_header("P6\n", "16 16\n255\n", n) + zeros(768); }},
    {"text PNM file", 4L * 1024 * 1024,
     [](long n) { return "P3\n16 16\n255\n" + std::string(size_t(n) - 13, ' '); }},
    {"XV header", 64L * 1024,
     [](long n) {
         return padded_header("P7 332\n", "#END_OF_COMMENTS\n16 16 255\n", n) + zeros(256);
     }},
    {"TIFF entries", 512,
     [](long n) {
         std::vector<TiffTag> tags = {{256, 3, 1, 16}, {257, 3, 1, 16}};
         for (long i = 2; i < n; ++i) tags.push_back({std::uint32_t(40000 + i), 3, 1, 0});
         return tiff(tags);
     }},
    {"GIF clear codes in a 16 x 16 image", 16 * 16 / 2 + 1, [](long n) { return gif_of_clears(int(n)); }},
};

TEST(ImageGuard, EachBoundTakesItsEdgeAndRefusesOnePast)
{
    for (const Bound& bound : BOUNDS) {
        EXPECT_FALSE(unsafe(bound.file(bound.edge))) << bound.name << " at " << bound.edge;
        EXPECT_TRUE(unsafe(bound.file(bound.edge + 1))) << bound.name << " at " << bound.edge + 1;
    }
}

}  // namespace
