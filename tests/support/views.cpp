// SPDX-License-Identifier: Zlib
#include "views.h"

#include "sheets.h"

#include <random>

namespace {

constexpr int VIEW_W = 640;
constexpr int VIEW_H = 480;

// The map has ten 80-pixel tiles to a row. With the camera at (100, 50), screen pixel (30, 40) is
// map point (130, 90): row 1, column 1, index 11.
Rgb expected_pixel(const Types& types, int camera_x, int camera_y, int x, int y)
{
    return type_colour(types[size_t((y + camera_y) / 80 * 10 + (x + camera_x) / 80)]);
}

}  // namespace

Types plain_map(std::initializer_list<std::array<int, 3>> cells)
{
    Types types;
    types.fill(3);
    // A cell named twice keeps the type given last.
    for (const auto& c : cells) types[size_t(c[0] * 10 + c[1])] = c[2];
    return types;
}

Types patterned_map()
{
    std::mt19937 random(7);
    Types types;
    for (int& type : types) type = std::uniform_int_distribution<int>(1, 6)(random);
    return types;
}

std::string map_text(const Types& types)
{
    std::string text;
    for (size_t i = 0; i < types.size(); ++i) text += std::to_string(types[i]) + (i % 10 == 9 ? "\n" : " ");
    return text;
}

bool shows_view(const Picture& shot, const Types& types, int camera_x, int camera_y)
{
    if (shot.width != VIEW_W || shot.height != VIEW_H) return false;
    for (int y = 0; y < VIEW_H; ++y)
        for (int x = 0; x < VIEW_W; ++x)
            if (shot.at(x, y) != expected_pixel(types, camera_x, camera_y, x, y)) return false;
    return true;
}

std::optional<CameraAt> camera_of(const Picture& shot, const Types& types)
{
    if (shot.width != VIEW_W || shot.height != VIEW_H) return std::nullopt;
    // The map is 800 x 800 pixels, so the view can move 320 down and 160 across; further on,
    // expected_pixel would read the wrong row or past the array.
    for (int cy = 0; cy <= 320; ++cy)
        for (int cx = 0; cx <= 160; ++cx) {
            // A few probes rule out nearly every position before the full check.
            bool fits = true;
            // One probe falls in each 80-pixel square of the screen, 8 across and 6 down: probe 10
            // is at (197, 121).
            for (int probe = 0; probe < 48 && fits; ++probe) {
                const int x = (probe % 8) * 80 + 37, y = (probe / 8) * 80 + 41;
                fits = shot.at(x, y) == expected_pixel(types, cx, cy, x, y);
            }
            // The first match is returned, so on a map whose views look alike this is the topmost,
            // then leftmost, position.
            if (fits && shows_view(shot, types, cx, cy)) return CameraAt{cx, cy};
        }
    return std::nullopt;
}
