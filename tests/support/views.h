// SPDX-License-Identifier: Zlib
// Maps for the window tests and what their views must look like on the
// solid-colour fixture sheet, down to the pixel.
#pragma once

#include "png_out.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <string>

using Types = std::array<int, 100>;

// A map of plain tiles (type 3) with the named cells, {row, column, type}, set.
Types plain_map(std::initializer_list<std::array<int, 3>> cells);

// Tiles 1 to 6 in no pattern, and no start: nothing is searched or marked,
// and every view position looks different.
Types patterned_map();

// The map as the text of a map file, ten lines of ten.
std::string map_text(const Types& types);

// True when the screenshot is, pixel for pixel, the view at the camera.
bool shows_view(const Picture& shot, const Types& types, int camera_x, int camera_y);

struct CameraAt {
    int x, y;
};

// The one camera position whose view the screenshot is; none for a screen
// that is no whole view, such as the black first frame.
std::optional<CameraAt> camera_of(const Picture& shot, const Types& types);
