// SPDX-License-Identifier: Zlib
// GIF: SDL_image decodes the first image only, and trusts everything on the
// way to it. Its reader of an extension's blocks loops for ever on a file
// that ends inside them; it makes the surface of whatever size the image
// declares, and writes to it even when that size is 0; an image with no
// colour table takes whatever colours the last GIF decoded left; and its LZW
// decoder follows the codes it is given, so a code past the table can make a
// chain that loops and overruns its stack, and a stream cut short is eked out
// with stale bytes. Each clear code costs it a pass over its whole table.
//
// So the blocks up to the first image are walked as the decoder walks them,
// each whole; the image must declare a size and have colours; and its codes
// are read bit for bit as the decoder reads them, up to the end code or as
// many pixels as the image has, each a literal of its colours, a code in the
// table, or the one being made, with at most one clear code for every two
// pixels.
#include "formats.h"

#include <cstdint>
#include <vector>

namespace guard {

namespace {

// Passes over a run of data blocks up to the empty one that ends it; false
// when the file ends first. The decoder takes a Graphic Control Extension's
// first block, whatever its length, before it looks for the end.
bool gif_skip_blocks(Walk& walk, bool first_taken)
{
    for (bool first = first_taken;; first = false) {
        unsigned char count = 0;
        if (!walk.byte(count) || !walk.skip(count)) return false;
        if (count == 0 && !first) return true;
    }
}

// The codes of the image data as the decoder's GetCode reads them: a block
// at a time, the last two bytes of one carried before the next, and the next
// fetched once the bits left are no more than the code takes.
class GifCodes {
public:
    explicit GifCodes(Walk& walk) : walk_(walk) {}

    static constexpr int ENDED = -1;       // the empty block came, as the decoder sees it
    static constexpr int UNREADABLE = -2;  // a block cut short, or a code of bits never read

    int next(int size)
    {
        if (current_bit_ + size >= last_bit_) {
            if (done_) return ENDED;
            unsigned char count = 0;
            if (!walk_.byte(count)) return UNREADABLE;
            const unsigned char carried[2] = {buffer_[last_byte_ - 2], buffer_[last_byte_ - 1]};
            buffer_[0] = carried[0];
            buffer_[1] = carried[1];
            if (!walk_.take(buffer_.data() + 2, count)) return UNREADABLE;
            done_ = count == 0;
            last_byte_ = 2 + count;
            current_bit_ = current_bit_ - last_bit_ + 16;
            last_bit_ = (2 + count) * 8;
            // Bits past the block are whatever the decoder's buffer held.
            if (current_bit_ + size > last_bit_) return UNREADABLE;
        }
        int code = 0;
        for (int bit = 0; bit < size; ++bit, ++current_bit_) {
            code |= (buffer_[size_t(current_bit_ / 8)] >> (current_bit_ % 8) & 1) << bit;
        }
        return code;
    }

private:
    Walk& walk_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(280);
    int current_bit_ = 0;
    int last_bit_ = 0;
    int last_byte_ = 2;
    bool done_ = false;
};

constexpr int LARGEST_LZW_CODE_BITS = 12;
constexpr int LZW_TABLE_SIZE = 1 << LARGEST_LZW_CODE_BITS;

// The image's codes, followed as the decoder's LWZReadByte follows them,
// counting the pixels they give; false for a stream it must not be handed.
bool gif_codes_fit(Walk& walk, int literal_bits, std::uint64_t pixels, std::uint32_t colours)
{
    const int clear = 1 << literal_bits;
    const int end = clear + 1;
    int code_size = literal_bits + 1;
    int next_code = clear + 2;
    int next_size_at = 2 * clear;
    std::vector<std::uint16_t> lengths(LZW_TABLE_SIZE, 1);  // of each code's string
    std::uint64_t given = 0;
    std::uint64_t clears = 0;
    GifCodes codes(walk);
    int previous = -1;   // the code before; none at the start and after a clear
    bool start = true;   // clear codes before the first one are passed over
    while (given < pixels) {
        const int code = codes.next(code_size);
        if (code == GifCodes::UNREADABLE) return false;
        if (code == GifCodes::ENDED) return true;  // the rest of the image stays 0
        const bool cleared = code == clear && (start || previous >= 0);
        if (cleared && ++clears > pixels / GIF_PIXELS_FOR_EACH_CLEAR_CODE + 1) return false;
        if (cleared && start) continue;
        if (cleared) {
            code_size = literal_bits + 1;
            next_code = clear + 2;
            next_size_at = 2 * clear;
            previous = -1;
            continue;
        }
        // The first code, and the first after a clear, is taken as a pixel
        // whatever it is: only a literal is one.
        if (previous < 0 ? code >= clear : code > next_code) return false;
        if (previous >= 0 && code == end) return true;
        if (code < clear && std::uint32_t(code) >= colours) return false;
        start = false;
        given += code == next_code ? lengths[size_t(previous)] + 1U : lengths[size_t(code)];
        if (previous >= 0 && next_code < LZW_TABLE_SIZE) {
            lengths[size_t(next_code)] = std::uint16_t(lengths[size_t(previous)] + 1);
            if (++next_code >= next_size_at && next_size_at < LZW_TABLE_SIZE) {
                next_size_at *= 2;
                ++code_size;
            }
        }
        previous = code;
    }
    return true;
}

// The colours of a table whose flags byte is `flags`, and its bytes.
std::uint32_t gif_table_colours(unsigned char flags) { return 2U << (flags & 0x07); }

// The first image: its size, its colours and its codes.
bool gif_image_fits(Walk& walk, std::uint32_t global_colours)
{
    unsigned char descriptor[9];  // left, top, width, height, flags
    if (!walk.take(descriptor, sizeof descriptor)) return false;
    const std::uint32_t width = le16(descriptor + 4);
    const std::uint32_t height = le16(descriptor + 6);
    if (width == 0 || height == 0 || !sides_fit(width, height)) return false;
    const bool local = (descriptor[8] & 0x80) != 0;
    const std::uint32_t colours = local ? gif_table_colours(descriptor[8]) : global_colours;
    if (colours == 0 || (local && !walk.skip(3 * long(colours)))) return false;
    unsigned char literal_bits = 0;
    if (!walk.byte(literal_bits) || literal_bits < 2 || literal_bits > 8) return false;
    return gif_codes_fit(walk, literal_bits, std::uint64_t(width) * height, colours);
}

}  // namespace

bool gif_fits(const Bytes& file)
{
    unsigned char screen[13];  // signature, version, screen size, flags, background, aspect
    if (!file.read(0, screen, sizeof screen)) return false;
    Walk walk(file, sizeof screen);
    const bool global = (screen[10] & 0x80) != 0;
    const std::uint32_t global_colours = global ? gif_table_colours(screen[10]) : 0;
    if (!walk.skip(3 * long(global_colours))) return false;
    for (;;) {
        unsigned char introducer = 0;
        if (!walk.byte(introducer)) return false;
        if (introducer == ',') return gif_image_fits(walk, global_colours);
        unsigned char label = 0;
        // A trailer before any image, or a byte that the decoder would pass over.
        if (introducer != '!' || !walk.byte(label) || !gif_skip_blocks(walk, label == 0xF9)) return false;
    }
}

}  // namespace guard
