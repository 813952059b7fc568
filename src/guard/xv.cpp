// SPDX-License-Identifier: Zlib
// XV thumbnails ("P7 332"): the size on the line after #END_OF_COMMENTS, in
// a plain header kept short.
#include "formats.h"

#include <cstdio>
#include <string>

namespace guard {

namespace {

// A header line of a plain XV thumbnail: a line end after at most 1023
// characters, none of them a carriage return or a NUL.
bool xv_line(Walk& file, std::string& line)
{
    line.clear();
    unsigned char c = 0;
    while (file.byte(c) && c != '\n') {
        if (c == '\r' || c == '\0' || line.size() == 1023) return false;
        line += char(c);
    }
    return c == '\n' && file.at() <= LARGEST_XV_HEADER;
}

}  // namespace

// Only the plain layout is taken: "P7 332", comment lines, "#END_OF_COMMENTS",
// then the width, the height and the largest value, in digits.
bool xv_fits(const Bytes& file)
{
    std::string line;
    Walk walk(file, 0);
    if (!xv_line(walk, line) || line != "P7 332") return false;
    do {
        if (!xv_line(walk, line) || line.empty() || line[0] != '#' || line.compare(0, 9, "#BUILTIN:") == 0) {
            return false;
        }
    } while (line.compare(0, 16, "#END_OF_COMMENTS") != 0);
    if (!xv_line(walk, line) || line.find_first_not_of("0123456789 ") != std::string::npos) return false;
    long width = 0;
    long height = 0;
    // NOLINTNEXTLINE(cert-err34-c): digits and spaces only, checked above
    return std::sscanf(line.c_str(), "%ld %ld", &width, &height) == 2 && sides_fit(width, height);
}

}  // namespace guard
