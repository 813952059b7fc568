// SPDX-License-Identifier: Zlib
// PCX: SDL_image takes the sizes in the header on trust. It makes the
// surface from the corner coordinates, 16-bit and signed; it decodes a row
// of planes times bytes-per-line bytes straight into a row of an 8-bit
// surface even when that is longer than the row, and only then calls the
// file damaged; it spreads 24-bit rows from a buffer of that many bytes,
// which may be shorter than the picture's width; and a negative
// bytes-per-line is a buffer it fails to get and writes to all the same.
//
// So the sides must be 1 to LARGEST_SHEET_SIDE, the row's bytes must fit the
// surface's row and cover the picture, and the image data, run-length coded
// or not, must be all there, as must the 256-colour palette that an 8-bit
// picture has after it. What it costs is bounded by the rows and the file.
#include "formats.h"

#include <cstdint>

namespace guard {

namespace {

std::int32_t signed16(std::uint32_t value) { return static_cast<std::int16_t>(value); }

// The bytes of a row of an SDL surface `width` pixels wide, as SDL 1.2 pads it.
std::int64_t surface_pitch(std::int64_t width, int bytes_per_pixel) { return (width * bytes_per_pixel + 3) & ~3; }

// Passes over one row's `bytes` of image data as the decoder reads them: a
// byte with its two top bits set repeats the next byte that many times (its
// low six bits), any other stands for itself; a run ends with its row.
bool pcx_row(Walk& walk, std::int64_t bytes)
{
    std::int64_t run = 0;
    for (std::int64_t i = 0; i < bytes; ++i) {
        if (run == 0) {
            unsigned char c = 0;
            if (!walk.byte(c)) return false;
            run = 1;
            if ((c & 0xC0) == 0xC0) {
                run = c & 0x3F;  // a run of 0 fills the rest of the row
                if (!walk.byte(c)) return false;
            }
        }
        --run;
    }
    return true;
}

}  // namespace

bool pcx_fits(const Bytes& file)
{
    unsigned char header[128];
    if (!file.read(0, header, sizeof header)) return false;
    const bool coded = header[2] == 1;
    const unsigned bits = header[3];
    const std::int64_t width = std::int64_t(signed16(le16(header + 8))) - signed16(le16(header + 4)) + 1;
    const std::int64_t height = std::int64_t(signed16(le16(header + 10))) - signed16(le16(header + 6)) + 1;
    const unsigned planes = header[65];
    const std::int64_t line = signed16(le16(header + 66));
    const bool planar = bits == 1 && planes >= 1 && planes <= 4;
    const bool indexed = bits == 8 && planes == 1;
    const bool rgb = bits == 8 && planes == 3;
    if (width < 1 || height < 1 || !sides_fit(width, height) || !(planar || indexed || rgb)) return false;
    const std::int64_t row = planes * line;
    const std::int64_t needed = planar ? (width + 7) / 8 : width;
    if (line < needed || row > surface_pitch(width, rgb ? 3 : 1)) return false;
    Walk walk(file, sizeof header);
    for (std::int64_t y = 0; y < height; ++y) {
        if (coded ? !pcx_row(walk, row) : !walk.skip(long(row))) return false;
    }
    if (!indexed) return true;
    // The decoder looks for the palette's mark, 12, from the end of the image
    // data on, and reads its 768 bytes after it.
    for (unsigned char c = 0; c != 12;) {
        if (!walk.byte(c)) return false;
    }
    return walk.skip(768);
}

}  // namespace guard
