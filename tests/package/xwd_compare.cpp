// SPDX-License-Identifier: Zlib
// Compares a window dump made by xwd with a PNG picture, pixel by pixel: the
// installed program's window in a Debian tree against the README's screenshot.
// It runs inside the tree, where nothing of the test build but itself is.
//
//     xwd_compare SHOT.xwd EXPECTED.png
// Exits 0 when they are the same size and every pixel is the same, 1 when they
// differ (saying where), 2 when either cannot be read.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Image {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> rgb;  // row by row from the top, three bytes a pixel
};

std::uint32_t big_endian_word(const std::string& bytes, size_t offset)
{
    std::uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | std::uint8_t(bytes[offset + i]);
    return value;
}

// A channel of `pixel` under `mask`, scaled to eight bits.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask)
{
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask >> shift & 1u)) ++shift;
    const std::uint32_t top = mask >> shift;
    return std::uint8_t((pixel >> shift & top) * 255u / top);
}

// A TrueColor dump in Z format with 24 or 32 bits a pixel, as xwd writes them
// of a 24-bit screen; the header's words are big-endian, the pixels in the
// byte order the header names.
std::optional<Image> read_xwd(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    constexpr size_t HEADER_WORDS = 25;
    if (bytes.size() < HEADER_WORDS * 4) return std::nullopt;
    std::uint32_t word[HEADER_WORDS];
    for (size_t i = 0; i < HEADER_WORDS; ++i) word[i] = big_endian_word(bytes, i * 4);
    const std::uint32_t header_size = word[0], format = word[2], width = word[4], height = word[5];
    const std::uint32_t byte_order = word[7], bits_per_pixel = word[11], bytes_per_line = word[12];
    const std::uint32_t masks[3] = {word[14], word[15], word[16]};
    const std::uint32_t colours = word[19];
    constexpr std::uint32_t Z_PIXMAP = 2, COLOUR_SIZE = 12;
    if (format != Z_PIXMAP || (bits_per_pixel != 24 && bits_per_pixel != 32)) return std::nullopt;
    const size_t start = size_t(header_size) + size_t(colours) * COLOUR_SIZE;
    if (bytes.size() < start + size_t(bytes_per_line) * height) return std::nullopt;
    Image image{width, height, {}};
    image.rgb.reserve(size_t(width) * height * 3);
    const size_t pixel_bytes = bits_per_pixel / 8;
    for (size_t y = 0; y < height; ++y)
        for (size_t x = 0; x < width; ++x) {
            const size_t at = start + y * bytes_per_line + x * pixel_bytes;
            std::uint32_t pixel = 0;
            for (size_t i = 0; i < pixel_bytes; ++i) {
                const std::uint32_t byte = std::uint8_t(bytes[at + i]);
                pixel |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (pixel_bytes - 1 - i));
            }
            for (const std::uint32_t mask : masks) image.rgb.push_back(channel(pixel, mask));
        }
    return image;
}

std::optional<Image> read_png(const std::string& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
    png.format = PNG_FORMAT_RGB;
    Image image{png.width, png.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
    const bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    if (!ok) return std::nullopt;
    return image;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: xwd_compare SHOT.xwd EXPECTED.png\n");
        return 2;
    }
    const std::optional<Image> shot = read_xwd(argv[1]);
    const std::optional<Image> expected = read_png(argv[2]);
    if (!shot || !expected) {
        std::fprintf(stderr, "xwd_compare: cannot read %s\n", shot ? argv[2] : argv[1]);
        return 2;
    }
    if (shot->width != expected->width || shot->height != expected->height) {
        std::printf("the window is %u x %u, the picture %u x %u\n", shot->width, shot->height, expected->width,
                    expected->height);
        return 1;
    }
    size_t differing = 0, first = 0;
    for (size_t p = 0; p < size_t(shot->width) * shot->height; ++p)
        for (size_t c = 0; c < 3; ++c)
            if (shot->rgb[p * 3 + c] != expected->rgb[p * 3 + c]) {
                if (differing++ == 0) first = p;
                break;
            }
    if (differing == 0) return 0;
    const std::uint8_t* got = &shot->rgb[first * 3];
    const std::uint8_t* want = &expected->rgb[first * 3];
    std::printf("%zu pixels differ; the first at (%zu, %zu) is %d,%d,%d, not %d,%d,%d\n", differing,
                first % shot->width, first / shot->width, got[0], got[1], got[2], want[0], want[1], want[2]);
    return 1;
}
