// SPDX-License-Identifier: Zlib
// JPEG: the size in the frame header, found by walking every marker to the
// end of the file, through the image data, with the scans, the segments and
// the bytes of image data counted on the way.
#include "formats.h"

#include <cstdint>

namespace guard {

namespace {

// SOF0 to SOF15, less DHT, JPG and DAC, which share the range.
bool is_frame_header(unsigned char marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool is_restart(unsigned char marker) { return marker >= 0xD0 && marker <= 0xD7; }

// Passes over image data up to the marker after it, which is left unread: in
// image data 0xFF 0x00 is a stuffed 0xFF, and restart markers belong to it.
bool skip_image_data(Walk& walk, unsigned char& marker)
{
    unsigned char byte = 0;
    while (walk.byte(byte)) {
        if (byte != 0xFF) continue;
        do {
            if (!walk.byte(byte)) return false;
        } while (byte == 0xFF);  // fill bytes
        if (byte != 0x00 && !is_restart(byte)) {
            marker = byte;
            return true;
        }
    }
    return false;
}

bool is_arithmetic(unsigned char frame) { return frame >= 0xC9; }
bool is_progressive(unsigned char frame) { return (frame & 0x03) == 0x02; }

struct JpegCounts {
    long scans = 0;
    long segments = 0;
    bool framed = false;
    unsigned char frame = 0;     // the frame header's marker: how the image is coded
    std::uint64_t pixels = 0;
    std::uint64_t data = 0;      // the bytes of image data of all the scans
};

// What the decoder spends goes with the image data and the picture's size,
// far more so for arithmetic and progressive coding than for a baseline
// file: a file ends well when its frame was seen and its coding's bounds hold.
bool jpeg_costs_fit(const JpegCounts& counts)
{
    if (!counts.framed) return false;
    if (is_arithmetic(counts.frame)) {
        return counts.pixels <= LARGEST_ARITHMETIC_JPEG_PIXELS && counts.data <= LARGEST_ARITHMETIC_JPEG_DATA;
    }
    return !is_progressive(counts.frame) || counts.data <= LARGEST_PROGRESSIVE_JPEG_DATA;
}

// One segment after its marker: the frame header's size is read, a scan
// counted and its image data passed over. False when it is not taken.
bool jpeg_segment(Walk& walk, unsigned char& marker, JpegCounts& counts, bool& more)
{
    unsigned char length[2];
    if (!walk.take(length, 2) || be16(length) < 2) return false;
    const long data_length = long(be16(length)) - 2;
    const unsigned char this_marker = marker;
    more = false;
    if (is_frame_header(this_marker)) {
        unsigned char frame[6];  // precision, height, width, components
        if (data_length < 6 || !walk.take(frame, 6) || !sides_fit(be16(frame + 3), be16(frame + 1)) ||
            frame[5] < 1 || frame[5] > LARGEST_JPEG_COMPONENT_COUNT || !walk.skip(data_length - 6)) {
            return false;
        }
        counts.framed = true;
        counts.frame = this_marker;
        counts.pixels = std::uint64_t(be16(frame + 3)) * be16(frame + 1);
    } else if (!walk.skip(data_length)) {
        return false;
    }
    if (this_marker != 0xDA) return true;
    // The image data of a scan, and the marker after it.
    if (!counts.framed || ++counts.scans > LARGEST_JPEG_SCAN_COUNT) return false;
    const long data_at = walk.at();
    more = skip_image_data(walk, marker);
    counts.data += std::uint64_t(walk.at() - data_at - (more ? 2 : 0));
    return true;
}

}  // namespace

// Walks every marker up to the end, through the image data, in blocks.
// Bytes between segments, which libjpeg passes over with a warning, are
// refused rather than guessed at; a file that ends early is left to the
// decoder, which ends the picture there.
bool jpeg_fits(const Bytes& file)
{
    JpegCounts counts;
    Walk walk(file, 2);
    unsigned char marker = 0;
    bool have_marker = false;
    for (;;) {
        if (!have_marker) {
            unsigned char byte = 0;
            if (!walk.byte(byte)) return jpeg_costs_fit(counts);
            if (byte != 0xFF) return false;
            do {
                if (!walk.byte(marker)) return jpeg_costs_fit(counts);
            } while (marker == 0xFF);  // fill bytes
        }
        have_marker = false;
        if (marker == 0xD9) return jpeg_costs_fit(counts);  // the end, which is no segment
        if (++counts.segments > LARGEST_JPEG_SEGMENT_COUNT) return false;
        if (marker == 0x01 || is_restart(marker)) continue;  // TEM and RSTn have no length
        if (marker == 0x00 || (marker == 0xDA && !counts.framed)) return false;
        const bool scan = marker == 0xDA;
        if (!jpeg_segment(walk, marker, counts, have_marker)) return false;
        if (scan && !have_marker) return jpeg_costs_fit(counts);  // the file ends inside the image data
    }
}

}  // namespace guard
