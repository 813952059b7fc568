// SPDX-License-Identifier: Zlib
// Sheet files made at test time: the hostile ones that once cost the decoder
// seconds or gigabytes, and legitimate ones at the edges of the guard's
// bounds. Some are made with Debian's tools (cjpeg, cwebp, ppm2tiff, tiffcp).
#pragma once

#include "png_out.h"

#include <string>
#include <vector>

struct SheetFile {
    std::string name;
    std::string contents;
};

// The files the guard must refuse, each of which the decoder alone would take
// seconds or hundreds of megabytes over; `work` is a scratch directory.
std::vector<SheetFile> bomb_sheets(const std::string& work);

// Legitimate sheets at the guard's bounds, each of which must be taken.
std::vector<SheetFile> edge_sheets(const std::string& work);

// The costliest sheet of a format that the guard takes, as far as we know
// how to make one, to be measured beside a plain PNG of the same size.
struct WorstSheet {
    std::string format;
    std::string name;
    int width;
    int height;
    std::string contents;
};
std::vector<WorstSheet> worst_sheets(const std::string& work);

// A plain PNG of `width` x `height`, as the one to measure a worst sheet against.
std::string plain_png(int width, int height);

// A sheet file that grows while the program starts: `start`, a progressive
// 2048 x 2048 JPEG of 64 scans cut before its end, is taken; with `growth`
// after it, 200,000 scans, it would cost the decoder minutes.
struct GrowingSheet {
    std::string start;
    std::string growth;
};
GrowingSheet growing_sheet(const std::string& work);

// `picture` as a binary PPM (P6) file.
std::string ppm(const Picture& picture);

// The standard output of the shell command `command`, run in `work`; the test
// fails when it ends with a status other than 0.
std::string tool_output(const std::string& work, const std::string& command);

// The contents of the file written by the shell command `command` to `work`/`name`.
std::string tool_file(const std::string& work, const std::string& command, const std::string& name);

// A JPEG made by cjpeg from `picture` with `options`.
std::string cjpeg(const std::string& work, const Picture& picture, const std::string& options);

// `jpeg` with its last scan repeated until it has `scans` scans.
std::string with_scans(const std::string& jpeg, int scans);
