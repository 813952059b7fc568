// SPDX-License-Identifier: Zlib
#include "sheet_files.h"

#include "png_chunks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

std::string be32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string le16(std::uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

std::string read_whole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_whole(const std::string& path, const std::string& contents)
{
    // The temporary stream closes at the end of the statement, so a tool started next finds the
    // whole file.
    std::ofstream(path, std::ios::binary) << contents;
}

// A grey picture with some detail, so that every scan has data to carry.
Picture pattern(int width, int height)
{
    Picture picture(width, height, Rgb{0, 0, 0});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto v = std::uint8_t((x * 7 + y * 13 + (x * y) % 251) & 0xFF);
            picture.at(x, y) = Rgb{v, std::uint8_t(255 - v), std::uint8_t(v ^ 0x5A)};
        }
    }
    return picture;
}

// A smooth picture, whose JPEG scans are a few bytes each while each still
// costs the decoder a pass over the whole picture.
Picture smooth(int width, int height)
{
    Picture picture(width, height, Rgb{0, 0, 0});
    for (int y = 0; y < height; ++y) {
        // Each 16 x 16 square has one colour and covers whole 8 x 8 JPEG blocks, leaving almost
        // nothing to encode within a block. At 2048 pixels the quotients stop at 127 and fit a
        // byte.
        for (int x = 0; x < width; ++x) picture.at(x, y) = Rgb{std::uint8_t(x / 16), std::uint8_t(y / 16), 128};
    }
    return picture;
}

// The filtered rows of an 8-bit RGB picture, each with filter byte 0.
std::string raw_rows(const Picture& picture)
{
    std::string rows;
    for (int y = 0; y < picture.height; ++y) {
        rows += '\0';
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& p = picture.at(x, y);
            rows += {char(p.r), char(p.g), char(p.b)};
        }
    }
    return rows;
}

std::string png_start(int width, int height)
{
    // The lengths are spelt out because the IHDR tail holds zero bytes, which would end a plain
    // literal. That tail says 8 bits a channel, colour type 2 (RGB) and no interlacing.
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           png_chunk("IHDR", be32(std::uint32_t(width)) + be32(std::uint32_t(height)) + std::string("\x08\x02\0\0\0", 5));
}

// Deflates `data` with a full flush, so that the output can be repeated: each
// copy stands on its own, with no reference to what came before.
std::string flushed(z_stream& stream, const std::string& data, int flush)
{
    std::string out(deflateBound(&stream, uLong(data.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    // Z_FINISH ends with Z_STREAM_END and a flush with Z_OK, so the check rules out one error
    // instead of expecting one result.
    EXPECT_NE(deflate(&stream, flush), Z_STREAM_ERROR);
    out.resize(out.size() - stream.avail_out);
    return out;
}

// The sample-sized sheet whose one zlib stream goes on with `extra_mib` MiB of zeros.
std::string png_with_long_stream(int extra_mib)
{
    const Picture sheet = pattern(240, 240);
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    std::string data = flushed(stream, raw_rows(sheet), Z_FULL_FLUSH);
    // Compressed once and copied below: 1 MiB of zeros shrinks to about 1 KiB, so 2048 copies add
    // 2 GiB of output for about 2 MiB of file. The flush of the rows before it lets the first copy
    // start on a byte boundary.
    const std::string zeros = flushed(stream, std::string(1 << 20, '\0'), Z_FULL_FLUSH);
    for (int i = 0; i < extra_mib; ++i) data += zeros;
    data += flushed(stream, "", Z_FINISH);
    deflateEnd(&stream);
    std::string png = png_start(240, 240);
    // A PNG reader joins consecutive IDAT chunks into one stream, so it may be cut anywhere;
    // substr shortens the last piece.
    for (size_t at = 0; at < data.size(); at += 1 << 20) png += png_chunk("IDAT", data.substr(at, 1 << 20));
    return png + png_chunk("IEND", "");
}

std::string deflated(const std::string& data)
{
    uLongf length = compressBound(uLong(data.size()));
    std::string out(length, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
              uLong(data.size()), 9);
    out.resize(length);
    return out;
}

// `sheet` as a PNG with `chunks` before its image data.
std::string png_with_before(const std::string& chunks, const Picture& sheet = pattern(240, 240))
{
    return png_start(sheet.width, sheet.height) + chunks + png_chunk("IDAT", deflated(raw_rows(sheet))) +
           png_chunk("IEND", "");
}

std::string repeated(const std::string& piece, size_t count)
{
    std::string all;
    all.reserve(piece.size() * count);
    for (size_t i = 0; i < count; ++i) all += piece;
    return all;
}

// A little-endian TIFF of 16 x 16 RGB pixels with `tags` private tags whose
// UNDEFINED data all point at the same `length` bytes.
std::string tiff_sharing_data(int tags, std::uint32_t length)
{
    const std::uint32_t entries = std::uint32_t(tags) + 8;
    // The pixels follow the 8-byte header, the entry count, the 12-byte entries, the
    // next-directory offset and 6 bytes of channel depths. For 40 tags that is 8 + 2 + 576 + 4 + 6
    // = 596, and the shared data starts at 1364.
    const std::uint32_t pixels_at = 8 + 2 + 12 * entries + 4 + 6;
    const std::uint32_t shared_at = pixels_at + 16 * 16 * 3;
    const auto entry = [](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        // A single SHORT lies in the first two bytes of the value field; the other values here are
        // LONGs or offsets and fill all four.
        return le16(tag) + le16(type) + le32(count) + (type == 3 && count == 1 ? le16(value) + le16(0) : le32(value));
    };
    std::string file = "II*" + std::string(1, '\0') + le32(8) + le16(entries);
    // Entries must rise by tag number. The three channel depths need 6 bytes, too many for the
    // value field, so entry 258 holds their offset.
    file += entry(256, 3, 1, 16) + entry(257, 3, 1, 16) + entry(258, 3, 3, pixels_at - 6) + entry(259, 3, 1, 1) +
            entry(262, 3, 1, 2) + entry(273, 4, 1, pixels_at) + entry(277, 3, 1, 3) + entry(279, 4, 1, 16 * 16 * 3);
    // A reader that copies each tag's data turns 1000 tags on one shared MiB into 1000 MiB.
    for (int i = 0; i < tags; ++i) file += entry(std::uint32_t(40000 + i), 7, length, shared_at);
    file += le32(0) + le16(8) + le16(8) + le16(8) + std::string(16 * 16 * 3, '\x40');
    return file + std::string(length, '\0');
}

// A PNM or XV header with `bytes` of comment lines.
std::string comment_lines(size_t bytes)
{
    // Each line is 80 bytes with its # and newline; a remainder is dropped, so 23 MiB becomes
    // 301465 lines.
    return repeated("#" + std::string(78, 'c') + "\n", bytes / 80);
}

// Pixels that no coder can shrink, the same on every run.
Picture noise(int width, int height)
{
    Picture picture(width, height, Rgb{0, 0, 0});
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;  // xorshift64*
    const auto next = [&state] {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return std::uint8_t((state * 0x2545F4914F6CDD1DULL) >> 56);
    };
    for (Rgb& p : picture.pixels) p = Rgb{next(), next(), next()};
    return picture;
}

// The scans of `jpeg`, from each FF DA to the marker that follows its data.
std::vector<std::string> scans_of(const std::string& jpeg)
{
    std::vector<std::string> scans;
    const size_t end = jpeg.rfind("\xFF\xD9");
    for (size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos && at < end;) {
        const size_t next = jpeg.find("\xFF\xDA", at + 2);
        scans.push_back(jpeg.substr(at, std::min(next, end) - at));
        at = next;
    }
    return scans;
}

// Which scan of a JPEG to repeat: its last (in cjpeg's progressive files a
// refinement of every coefficient, the costliest a byte for Huffman coding),
// its largest (the costliest for arithmetic coding) or its smallest.
enum class Repeated { last, largest, smallest };

// `jpeg` with one of its scans repeated up to `scans` scans, as long as the
// file stays within `bytes`.
std::string with_repeated_scan(const std::string& jpeg, Repeated which, int scans, size_t bytes)
{
    const std::vector<std::string> all = scans_of(jpeg);
    const auto compare = [](const std::string& a, const std::string& b) { return a.size() < b.size(); };
    const std::string piece = which == Repeated::last      ? all.back()
                              : which == Repeated::largest ? *std::max_element(all.begin(), all.end(), compare)
                                                           : *std::min_element(all.begin(), all.end(), compare);
    const size_t end = jpeg.rfind("\xFF\xD9");
    std::string file = jpeg.substr(0, end);
    for (size_t n = all.size(); n < size_t(scans) && file.size() + piece.size() + 2 <= bytes; ++n) file += piece;
    return file + "\xFF\xD9";
}

// A 16-bit RGBA PNG of `picture`, filter 0, with `before` ahead of its image data.
std::string png_16_bit_rgba(const Picture& picture, const std::string& before)
{
    std::string rows;
    for (int y = 0; y < picture.height; ++y) {
        rows += '\0';
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& p = picture.at(x, y);
            rows += {char(p.r), char(p.r), char(p.g), char(p.g), char(p.b), char(p.b), char(255), char(255)};
        }
    }
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           png_chunk("IHDR", be32(std::uint32_t(picture.width)) + be32(std::uint32_t(picture.height)) +
                                 std::string("\x10\x06\0\0\0", 5)) +
           before + png_chunk("IDAT", deflated(rows)) + png_chunk("IEND", "");
}

// A 32-bit BMP, bottom up, or the same bitmap as an icon's image.
std::string bitmap_32(const Picture& picture, bool icon)
{
    const auto w = std::uint32_t(picture.width);
    const auto h = std::uint32_t(picture.height);
    std::string pixels;
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const Rgb& p = picture.at(x, y);
            pixels += {char(p.b), char(p.g), char(p.r), char(255)};
        }
    }
    const std::string header = le32(40) + le32(w) + le32(icon ? 2 * h : h) + le16(1) + le16(32) + std::string(24, '\0');
    if (!icon) return "BM" + le32(54 + std::uint32_t(pixels.size())) + le32(0) + le32(54) + header + pixels;
    const std::string image = header + pixels + std::string(size_t(w + 31) / 32 * 4 * h, '\0');
    return le16(0) + le16(1) + le16(1) + std::string{0, 0, 0, 0} + le16(1) + le16(32) +
           le32(std::uint32_t(image.size())) + le32(22) + image;
}

// An 8-bit PCX of `width` x `height` whose every byte is a run of one (two
// bytes each), then `junk` bytes before its palette's mark, which the
// decoder looks for a byte at a time.
std::string pcx_8_bit(int width, int height, size_t junk)
{
    std::string file = std::string{10, 5, 1, 8} + le16(0) + le16(0) + le16(std::uint32_t(width - 1)) +
                       le16(std::uint32_t(height - 1)) + le16(72) + le16(72) + std::string(49, '\0') + char(1) +
                       le16(std::uint32_t(width)) + le16(1) + std::string(58, '\0');
    file.reserve(file.size() + size_t(width) * size_t(height) * 2 + junk + 769);
    for (int i = 0; i < width * height; ++i) file += {char(0xC1), char(i & 0xFF)};
    return file + std::string(junk, '\x0B') + "\x0C" + std::string(768, '\x40');
}

// A 2048 x 2048 PPM of black and cyan squares.
std::string two_colour_ppm()
{
    std::string file = "P6\n2048 2048\n255\n";
    for (int y = 0; y < 2048; ++y) {
        for (int x = 0; x < 2048; ++x) {
            file += (x / 16 + y / 16) % 2 != 0 ? std::string("\0\xFF\xFF", 3) : std::string(3, '\0');
        }
    }
    return file;
}

}  // namespace

std::string plain_png(int width, int height)
{
    return png_with_before("", pattern(width, height));
}

std::vector<WorstSheet> worst_sheets(const std::string& work)
{
    const Picture large = pattern(2048, 2048);
    const Picture noisy = noise(2048, 2048);
    const Picture noisy_1024 = noise(1024, 1024);
    write_whole(work + "/large.ppm", ppm(large));
    write_whole(work + "/noise.ppm", ppm(noisy));
    write_whole(work + "/two.ppm", two_colour_ppm());
    const size_t mib = 1024 * 1024;
    std::string text = "P3\n1024 1024\n255\n";
    while (text.size() + 12 <= 4 * mib) text += "255 254 253 ";
    const std::string progressive = cjpeg(work, noisy, "-quality 100 -sample 1x1 -progressive");
    const std::string arithmetic = cjpeg(work, noisy_1024, "-quality 100 -sample 1x1 -progressive -arithmetic");
    std::string lines;
    while (lines.size() < 60 * 1024) lines += "#" + std::string(78, 'c') + "\n";
    std::string xv = "P7 332\n" + lines + "#END_OF_COMMENTS\n2048 2048 255\n";
    for (const Rgb& p : large.pixels) xv += char((p.r & 0xE0) | (p.g & 0xE0) >> 3 | p.b >> 6);
    const std::string text_chunk = png_chunk("zTXt", std::string("k\0\0", 3) + deflated(std::string(mib, '\0')));
    return {
        {"PNG", "16-bit RGBA with 1 MiB of text and 60,000 chunks", 2048, 2048,
         png_16_bit_rgba(smooth(2048, 2048), text_chunk + repeated(png_chunk("eMPt", ""), 60000))},
        {"BMP", "32 bits", 2048, 2048, bitmap_32(large, false)},
        {"ICO", "32 bits", 2048, 2048, bitmap_32(large, true)},
        {"JPEG", "baseline noise, quality 100, 4:4:4", 2048, 2048, cjpeg(work, noisy, "-quality 100 -sample 1x1")},
        {"JPEG", "progressive noise, its last scan repeated to 16 MiB", 2048, 2048,
         with_repeated_scan(progressive, Repeated::last, 64, 16 * mib)},
        {"JPEG", "arithmetic progressive noise, its largest scan repeated to 4 MiB", 1024, 1024,
         with_repeated_scan(arithmetic, Repeated::largest, 64, 4 * mib)},
        {"JPEG", "arithmetic progressive noise, its smallest scan repeated to 64 scans", 1024, 1024,
         with_repeated_scan(arithmetic, Repeated::smallest, 64, 4 * mib)},
        {"PNM", "P3 of 4 MiB", 1024, 1024, text},
        {"PNM", "P6", 2048, 2048, ppm(large)},
        {"TIFF", "Deflate", 2048, 2048, tool_file(work, "ppm2tiff -c zip large.ppm large.tif", "large.tif")},
        {"TIFF", "JPEG in tiles of 16 x 16", 2048, 2048,
         tool_file(work, "ppm2tiff -c none large.ppm plain.tif && tiffcp -c jpeg -t -w 16 -l 16 plain.tif tiles.tif",
                   "tiles.tif")},
        {"XV", "with 60 KiB of comments", 2048, 2048, xv},
        {"WebP", "lossy", 2048, 2048, tool_file(work, "cwebp -quiet -q 100 noise.ppm -o noise.webp", "noise.webp")},
        {"GIF", "2 colours without LZW compression: a clear code every 2 pixels", 2048, 2048,
         tool_output(work, "pamtogif -nolzw two.ppm 2>/dev/null")},
        {"PCX", "8 bits, every byte a run, 15 MiB before the palette", 2048, 2048, pcx_8_bit(2048, 2048, 15 * mib)},
        {"PCX", "24 bits of noise", 2048, 2048,
         tool_output(work, "ppmtopcx -24bit noise.ppm 2>/dev/null")},
    };
}

std::string ppm(const Picture& picture)
{
    std::string file = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    for (const Rgb& p : picture.pixels) file += {char(p.r), char(p.g), char(p.b)};
    return file;
}

std::string tool_output(const std::string& work, const std::string& command)
{
    const std::string line = "cd '" + work + "' && " + command;
    std::FILE* pipe = popen(line.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (pipe == nullptr) return "";
    std::string out;
    char block[65536];
    // Appended by count, as image data may hold zero bytes.
    for (size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return out;
}

std::string tool_file(const std::string& work, const std::string& command, const std::string& name)
{
    tool_output(work, command);
    return read_whole(work + "/" + name);
}

std::string cjpeg(const std::string& work, const Picture& picture, const std::string& options)
{
    write_whole(work + "/in.ppm", ppm(picture));
    return tool_output(work, "cjpeg " + options + " in.ppm");
}

std::string with_scans(const std::string& jpeg, int scans)
{
    // The last scan runs from its start marker FF DA to the end marker FF D9. Coded data cannot
    // imitate either, because JPEG writes a zero after an FF byte there. An empty string, as a
    // failed tool may give, makes substr throw.
    const size_t last = jpeg.rfind("\xFF\xDA");
    const size_t end = jpeg.rfind("\xFF\xD9");
    int now = 0;
    for (size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos; at = jpeg.find("\xFF\xDA", at + 2)) ++now;
    // `scans` must not be below the present count, as the difference becomes an unsigned size; 6
    // scans raised to 65 take 59 copies. The copies need no Huffman tables, since the last ones
    // defined stay in force.
    return jpeg.substr(0, end) + repeated(jpeg.substr(last, end - last), size_t(scans - now)) + jpeg.substr(end);
}

namespace {

// A GIF of `width` x `height` whose codes are a clear code and a literal,
// again and again, as many as it has pixels: each clear costs the decoder a
// pass over its table.
std::string gif_of_clears(int width, int height)
{
    std::string data;
    std::uint32_t bits = 0;
    int filled = 0;
    for (long i = 0; i < long(width) * height; ++i) {
        bits |= 4U << filled;  // the clear code, 3 bits at 2 bits a literal; then the literal 0
        for (filled += 6; filled >= 8; filled -= 8, bits >>= 8) data += char(bits & 0xFF);
    }
    bits |= 5U << filled;  // the end code
    for (filled += 3; filled > 0; filled -= 8, bits >>= 8) data += char(bits & 0xFF);
    std::string blocks;
    for (size_t at = 0; at < data.size(); at += 255) {
        const std::string piece = data.substr(at, 255);
        blocks += char(piece.size()) + piece;
    }
    return "GIF89a" + le16(std::uint32_t(width)) + le16(std::uint32_t(height)) + "\x81" + std::string(2, '\0') +
           std::string("\0\0\0\0\xFF\xFF\xFF\0\0\0\xFF\0", 12) + "," + std::string(4, '\0') +
           le16(std::uint32_t(width)) + le16(std::uint32_t(height)) + std::string(1, '\0') + "\x02" + blocks + '\0' +
           ";";
}

}  // namespace

std::vector<SheetFile> bomb_sheets(const std::string& work)
{
    const std::string progressive = cjpeg(work, smooth(2048, 2048), "-progressive -grayscale");
    const std::string small_jpeg = cjpeg(work, pattern(240, 240), "");
    std::string segments = small_jpeg;
    segments.insert(2, repeated(std::string("\xFF\xFE\x00\x03x", 5), 1000000));
    std::string tiny_values = "P3\n2048 2048\n255\n";
    tiny_values += repeated("0 ", 11 * 1024 * 1024);
    return {
        {"jpeg-1000-scans", with_scans(progressive, 1000)},
        {"jpeg-65-scans", with_scans(progressive, 65)},
        {"jpeg-1-million-comments", segments},
        {"jpeg-arithmetic-2048", cjpeg(work, pattern(2048, 2048), "-quality 90 -arithmetic")},
        {"jpeg-progressive-24-mib-of-scans",
         with_repeated_scan(cjpeg(work, noise(2048, 2048), "-quality 100 -sample 1x1 -progressive"), Repeated::last, 64,
                            24 * 1024 * 1024)},
        {"gif-4-million-clear-codes", gif_of_clears(2048, 2048)},
        {"tiff-1000-tags-sharing-1-mib", tiff_sharing_data(1000, 1 << 20)},
        {"tiff-40-tags-sharing-20-mib", tiff_sharing_data(40, 20 << 20)},
        {"png-stream-2-gib-too-long", png_with_long_stream(2048)},
        {"png-1.9-million-empty-chunks", png_with_before(repeated(png_chunk("eMPt", ""), 1900000))},
        {"png-1.5-million-text-chunks", png_with_before(repeated(png_chunk("tEXt", std::string("k\0v", 3)), 1500000))},
        {"png-2500-ztxt-of-8-mb", png_with_before(repeated(png_chunk("zTXt", std::string("k\0\0", 3) +
                                                                               deflated(std::string(8000000, '\0'))),
                                                           2500))},
        {"xv-23-mib-of-comments", "P7 332\n" + comment_lines(23 << 20) + "#END_OF_COMMENTS\n240 240 255\n" +
                                      std::string(240 * 240, '\x1C')},
        {"pnm-23-mib-of-comments", "P6\n" + comment_lines(23 << 20) + "240 240\n255\n" + std::string(240 * 240 * 3, 'A')},
        {"pnm-text-24-mib", tiny_values},
    };
}

GrowingSheet growing_sheet(const std::string& work)
{
    const std::string whole = with_scans(cjpeg(work, smooth(2048, 2048), "-progressive -grayscale"), 64);
    const size_t end = whole.rfind("\xFF\xD9");
    const size_t last = whole.rfind("\xFF\xDA");
    return {whole.substr(0, end), repeated(whole.substr(last, end - last), 200000 - 64) + "\xFF\xD9"};
}

std::vector<SheetFile> edge_sheets(const std::string& work)
{
    const Picture large = pattern(2048, 2048);
    write_whole(work + "/large.ppm", ppm(large));
    write_whole(work + "/1024.ppm", ppm(pattern(1024, 1024)));
    write_whole(work + "/two.ppm", two_colour_ppm());
    const Picture sheet = pattern(240, 240);
    std::string text = "P3\n480 480\n255\n";
    for (int i = 0; i < 480 * 480; ++i) text += "255 254 253 ";
    return {
        {"jpeg-2048-progressive-64-scans", with_scans(cjpeg(work, smooth(2048, 2048), "-progressive"), 64)},
        {"jpeg-2048-baseline", cjpeg(work, large, "-quality 90")},
        {"png-2048", png_with_before("", large)},
        {"webp-2048-lossy", tool_file(work, "cwebp -quiet -q 80 large.ppm -o large.webp", "large.webp")},
        {"tiff-jpeg-1024", tool_file(work, "ppm2tiff -c jpeg -r 16 1024.ppm 1024.tif", "1024.tif")},
        {"tiff-2048-deflate", tool_file(work, "ppm2tiff -c zip large.ppm large.tif", "large.tif")},
        {"pnm-p3-480", text},
        {"jpeg-arithmetic-1024-progressive", cjpeg(work, pattern(1024, 1024), "-quality 90 -arithmetic -progressive")},
        {"gif-2048-a-clear-code-every-2-pixels", tool_output(work, "pamtogif -nolzw two.ppm 2>/dev/null")},
        {"pcx-2048-24-bits", tool_output(work, "ppmtopcx -24bit large.ppm 2>/dev/null")},
        {"pnm-60-kib-of-comments", "P6\n" + comment_lines(60 << 10) + "240 240\n255\n" + ppm(sheet).substr(15)},
    };
}
