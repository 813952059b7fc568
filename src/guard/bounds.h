// SPDX-License-Identifier: Zlib
// Every bound of the guard, in one table: how large a sheet may be, and how
// much of each structure that its decoder spends time or memory on it may
// hold. docs/sheets.md gives each with what it costs and how it was measured;
// a bound changed here is changed there too.
#pragma once

#include <cstdint>

// ---- Every format ------------------------------------------------------------------

// The widest and the tallest sheet taken, in pixels. The program uses the top
// left 240 x 240; the decoded sheet and its display-format copy then take at
// most 32 MiB together.
constexpr long LARGEST_SHEET_SIDE = 2048;

// The longest sheet file taken, in bytes: room for a 2048 x 2048 picture
// stored without compression. The file is read whole into memory, once.
constexpr long LARGEST_SHEET_FILE = 24L * 1024 * 1024;

// The bytes of a whole picture of the largest size at 32 bits a pixel.
constexpr std::uint64_t LARGEST_PICTURE_BYTES = std::uint64_t(LARGEST_SHEET_SIDE) * LARGEST_SHEET_SIDE * 4;

// ---- PNG ---------------------------------------------------------------------------

// More than this many chunks is no sheet: libpng's own per-chunk work over
// millions of empty chunks takes seconds.
constexpr long LARGEST_PNG_CHUNK_COUNT = 64L * 1024;
// What the image data may inflate to beyond what the picture needs.
constexpr std::uint64_t PNG_IMAGE_SLACK = std::uint64_t(64) * 1024;
// What zTXt, compressed iTXt and iCCP before the image data, which libpng
// inflates in full (up to 8 MB each), may inflate to in all.
constexpr std::uint64_t PNG_TEXT_BUDGET = std::uint64_t(1024) * 1024;

// ---- JPEG --------------------------------------------------------------------------

// libjpeg decodes every scan over the whole picture, and only warns when one
// repeats: a few milliseconds a scan at 2048 x 2048, so a file of thousands
// of scans takes minutes. A progressive file has about ten.
constexpr long LARGEST_JPEG_SCAN_COUNT = 64;
// The segments a file may have outside the image data, scans and tables
// included: every marker after the start's, the end's excepted.
constexpr long LARGEST_JPEG_SEGMENT_COUNT = 4096;
// The image data of a progressive file, all scans together: refinement scans
// cost libjpeg about 40 ns a byte, so 24 MiB of them took 0.75 s at 2048 x
// 2048; the densest progressive 2048 x 2048 that cjpeg writes (noise at
// quality 100, 4:4:4) has 12 MiB. Baseline data costs a fifth of that.
constexpr std::uint64_t LARGEST_PROGRESSIVE_JPEG_DATA = 16UL * 1024 * 1024;
// Arithmetic coding costs libjpeg about 125 ns a byte of image data and
// 10 ms an empty scan at 2048 x 2048: cjpeg's 2048 x 2048 of noise took 1.5 s
// by itself. So it is taken only for a picture of at most 1024 x 1024 pixels,
// whose densest file has 3 MiB, and at most 4 MiB of image data.
constexpr std::uint64_t LARGEST_ARITHMETIC_JPEG_PIXELS = 1024UL * 1024;
constexpr std::uint64_t LARGEST_ARITHMETIC_JPEG_DATA = 4UL * 1024 * 1024;
// The colour components of a frame: grey, YCbCr, CMYK.
constexpr long LARGEST_JPEG_COMPONENT_COUNT = 4;

// ---- GIF ---------------------------------------------------------------------------

// Each clear code costs the decoder a pass over its whole table (8192
// entries): 4 million of them at 2048 x 2048 took 1.0 s. An encoder without
// compression writes one for every two pixels of a 2-colour picture, and one
// more at the start; so many are taken, no more.
constexpr std::uint64_t GIF_PIXELS_FOR_EACH_CLEAR_CODE = 2;

// ---- PNM ---------------------------------------------------------------------------

// The decoder reads the header a byte at a time, comments included, and the
// text formats P1 to P3 all through; so both are kept short.
constexpr long LARGEST_PNM_HEADER = 64L * 1024;
constexpr long LARGEST_TEXT_PNM_FILE = 4L * 1024 * 1024;

// ---- TIFF --------------------------------------------------------------------------

// libtiff reads every entry's data apart, though many entries may point at
// the same bytes; and it compares every entry with every other.
constexpr long LARGEST_TIFF_ENTRY_COUNT = 512;

// A JPEG strip or tile has a scan a component when baseline, about ten when
// progressive. libtiff takes up to 100 each, with a warning, and each is a
// pass over the strip: 99 a strip cost 0.25 s at 2048 x 2048 in grey, so the
// guard takes up to 16.
constexpr long LARGEST_TIFF_JPEG_SCAN_COUNT = 16;

// The samples of a pixel and the bits of a sample; the picture's samples then
// take at most LARGEST_PICTURE_BYTES in all.
constexpr std::uint64_t LARGEST_TIFF_SAMPLE_COUNT = 8;
constexpr std::uint64_t LARGEST_TIFF_SAMPLE_BITS = 32;

// ---- XV ----------------------------------------------------------------------------

// The decoder reads the header a byte at a time, so it is kept short.
constexpr long LARGEST_XV_HEADER = 64L * 1024;
