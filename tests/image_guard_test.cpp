// The image guard reads the size that every format SDL_image recognises
// declares in its header, and refuses a picture over 2048 on either side.
// The files here are headers with no picture behind them: the guard reads
// nothing more, and the decoder is never called.
#include "input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace {

std::string le16(std::uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
std::string be16(std::uint32_t v) { return {char(v >> 8 & 0xFF), char(v & 0xFF)}; }
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
std::string zeros(size_t count) { return std::string(count, '\0'); }

// Through a file, as the program reads a sheet (and since SDL2, under
// sdl12-compat, gives no memory source for an empty file).
bool unsafe(const std::string& contents)
{
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return false;
    EXPECT_EQ(std::fwrite(contents.data(), 1, contents.size(), file), contents.size());
    std::rewind(file);
    SDL_RWops* image = SDL_RWFromFP(file, 1);
    const bool refused = is_unsafe_image(image);
    SDL_RWclose(image);
    return refused;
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
    const std::string small_entry = std::string("\x10\x10\0\0", 4) + le16(1) + le16(32) + le32(40) + le32(38);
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

// ---- The table ---------------------------------------------------------------------

struct Format {
    const char* name;
    std::function<std::string(std::uint32_t, std::uint32_t)> header;
};

const Format FORMATS[] = {
    {"PNG", png},
    {"BMP", bmp},
    {"OS/2 BMP", os2_bmp},
    {"ICO", [](std::uint32_t w, std::uint32_t h) { return icon(1, w, h); }},
    {"CUR", [](std::uint32_t w, std::uint32_t h) { return icon(2, w, h); }},
    {"JPEG", [](std::uint32_t w, std::uint32_t h) { return jpeg(w, h); }},
    {"PNM", pnm},
    {"TIFF", [](std::uint32_t w, std::uint32_t h) { return tiff(w, h); }},
    {"tiled TIFF", tiled_tiff},
    {"XV", xv},
    {"WebP", webp},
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
    // A BMP of 6145 bits a pixel, which SDL's conversion crashes on (a fuzzing finding).
    std::string deep = bmp(8, 8);
    deep.replace(28, 2, le16(6145));
    EXPECT_TRUE(unsafe(deep));
    for (const std::uint32_t bits : {1, 4, 8, 16, 24, 32}) {
        deep.replace(28, 2, le16(bits));
        EXPECT_FALSE(unsafe(deep)) << bits;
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
    // A TIFF width given twice over, or as a type other than SHORT or LONG.
    EXPECT_TRUE(unsafe(tiff({{256, 3, 1, 16}, {257, 3, 1, 16}, {256, 4, 1, 4096}})));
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

TEST(ImageGuard, GifPcxXpmXcfAndLbmAreRefusedWhateverTheirSize)
{
    EXPECT_TRUE(unsafe("GIF89a" + le16(16) + le16(16) + zeros(20)));
    EXPECT_TRUE(unsafe(std::string("\x0A\x05\x01\x08", 4) + zeros(124)));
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

}  // namespace
