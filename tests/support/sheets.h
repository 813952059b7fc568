// SPDX-License-Identifier: Zlib
// Fixture tile sheets of one solid, distinct colour per tile type, so that a
// screen pixel tells exactly which type was drawn there.
#pragma once

#include "png_out.h"

#include <string>

// The colour of each tile type in the fixture sheet.
Rgb type_colour(int type);

// A 240 x 240 sheet in the program's layout, each clip filled with its type's colour.
Picture solid_sheet();

// Writes solid_sheet(), changed by `edit` first, as a PNG file at `path`.
template <typename Edit>
bool write_solid_sheet(const std::string& path, Edit edit)
{
    Picture sheet = solid_sheet();
    edit(sheet);
    return write_png(path, sheet);
}

inline bool write_solid_sheet(const std::string& path)
{
    return write_png(path, solid_sheet());
}
