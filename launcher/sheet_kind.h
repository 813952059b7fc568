// SPDX-License-Identifier: Zlib
// What the program refused as its sheet: the launcher looks at tiles.png
// itself, since the program says nothing, and names what it found.
#pragma once

#include <string>

// The one line for a sheet the program refused (status 2), for the file
// `path` in the directory shown as `shown_dir`: not a regular file, empty,
// unreadable, or a picture whose format it names ("tiles.png in DIR is an XCF
// picture; save it as PNG"); "" when the file is missing or tells no more
// than that it is no picture Norvale takes.
std::string refused_sheet_line(const std::string& path, const std::string& shown_dir);
