// SPDX-License-Identifier: Zlib
#include "sheets.h"

namespace {

// Far from cyan and from each other in every channel pair.
const Rgb TYPE_COLOURS[7] = {
    {0, 0, 255},      // 0 start
    {255, 0, 0},      // 1 goal
    {64, 64, 64},     // 2 wall
    {0, 160, 0},      // 3
    {255, 255, 0},    // 4 path
    {160, 80, 0},     // 5
    {255, 0, 255},    // 6
};

// Where each type's picture lies in the sheet: (column, row) of its cell.
const int CELLS[7][2] = {{0, 1}, {1, 1}, {2, 1}, {2, 0}, {0, 0}, {1, 0}, {0, 2}};

}  // namespace

Rgb type_colour(int type)
{
    return TYPE_COLOURS[type];
}

Picture solid_sheet()
{
    Picture sheet(240, 240, {20, 20, 20});
    for (int type = 0; type < 7; ++type) {
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) sheet.at(CELLS[type][0] * 80 + x, CELLS[type][1] * 80 + y) = TYPE_COLOURS[type];
    }
    return sheet;
}
