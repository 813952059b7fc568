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
// stored without compression, and a bound on the decoder that reads a whole
// file into memory.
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
// The markers outside the image data a file may have, scans and tables included.
constexpr long LARGEST_JPEG_SEGMENT_COUNT = 4096;
// The colour components of a frame: grey, YCbCr, CMYK.
constexpr long LARGEST_JPEG_COMPONENT_COUNT = 4;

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
