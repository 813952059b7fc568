// SPDX-License-Identifier: Zlib
// PNM, P1 to P6: the first two numbers of the text header, read as the
// decoder reads them, and a header, or a text file, kept short.
#include "formats.h"

#include <cctype>
#include <cstdint>

namespace guard {

namespace {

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

}  // namespace

bool pnm_fits(const Bytes& file)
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

}  // namespace guard
