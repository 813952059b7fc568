// SPDX-License-Identifier: Zlib
// A sheet picture written in many encodings, for the table test of the
// formats: PNG, BMP, PNM, ICO and CUR by the writers here, JPEG, TIFF,
// WebP, GIF and PCX by Debian's tools (cjpeg, ppm2tiff, tiffcp, cwebp,
// pamtogif, ppmtopcx).
#pragma once

#include "png_out.h"

#include <functional>
#include <string>
#include <vector>

// How a decoded sheet is held to the picture it was made from.
enum class Likeness {
    exact,          // every pixel the same
    quantised,      // within the steps of 4 to 6 bits a channel
    lossy,          // within a lossy codec's error
};

struct Encoding {
    std::string name;
    Likeness likeness;
    // The picture the file holds: the sheet itself, or its grey or black and white form.
    std::function<Picture(const Picture&)> shown;
    // The file's contents; `work` is a scratch directory for the tools.
    std::function<std::string(const Picture&, const std::string& work)> write;
};

// The encodings of the table test.
std::vector<Encoding> sheet_encodings();

// The grey of each pixel (ITU-R BT.601 luma, as libjpeg and the PNM writers take it).
Picture grey(const Picture& picture);

// Black where a pixel's grey is below half, white elsewhere.
Picture black_and_white(const Picture& picture);
