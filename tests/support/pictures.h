// SPDX-License-Identifier: Zlib
// What a screenshot shows, for the tests and tools that take them.
#pragma once

#include "png_out.h"

#include <algorithm>

// True when every pixel is black, as the first frame, the new screen, is.
inline bool all_black(const Picture& shot)
{
    return std::all_of(shot.pixels.begin(), shot.pixels.end(), [](const Rgb& p) { return p == Rgb{0, 0, 0}; });
}
