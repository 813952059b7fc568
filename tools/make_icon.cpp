// SPDX-License-Identifier: Zlib
// Draws the program's icon: a 4 x 4 tile map on which a golden path leads
// from the start tile (blue, top left) round a wall to the goal (red, bottom
// right), in the colours of the sample sheet. Each size is drawn for itself,
// so that the small ones stay sharp instead of being scaled down.
//
//     make_icon DIR NAME    writes DIR/SIZExSIZE/apps/NAME.png for every size
#include "png_out.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int SIZES[] = {16, 32, 48, 64, 128, 256};
constexpr int CELLS = 4;

enum Kind { GRASS, SAND, DIRT, WALL, PATH, START, GOAL };

// The map, row by row from the top.
constexpr Kind MAP[CELLS][CELLS] = {
    {START, PATH, PATH, WALL},
    {GRASS, WALL, PATH, GRASS},
    {SAND, WALL, PATH, PATH},
    {GRASS, DIRT, GRASS, GOAL},
};

constexpr Rgb GRASS_GREEN = {70, 140, 58};
constexpr Rgb WHITE = {250, 250, 250};
constexpr Rgb START_BLUE = {36, 96, 220};
constexpr Rgb GOAL_RED = {214, 40, 40};

Rgb ground(Kind kind)
{
    switch (kind) {
    case SAND: return {218, 196, 136};
    case DIRT: return {134, 94, 58};
    case WALL: return {132, 130, 136};
    case PATH: return {238, 186, 56};
    default: return GRASS_GREEN;
    }
}

std::uint8_t darker(std::uint8_t channel)
{
    return std::uint8_t(channel * 3 / 4);
}

// The darker seam between tiles that shows the grid once there is room for it.
Rgb seam(Rgb colour)
{
    return {darker(colour.r), darker(colour.g), darker(colour.b)};
}

class Tile {
public:
    Tile(Picture& icon, int column, int row, int size) : icon_(icon), left_(column * size), top_(row * size), size_(size)
    {
    }
    void fill(Rgb colour, int seam_width)
    {
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x) {
                const bool on_seam = x >= size_ - seam_width || y >= size_ - seam_width;
                put(x, y, on_seam ? seam(colour) : colour);
            }
    }
    // A disc about the tile's centre, of `fraction` of the tile's half width.
    void disc(double fraction, Rgb colour)
    {
        const double centre = (size_ - 1) / 2.0;
        const double radius = fraction * size_ / 2.0;
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x)
                if ((x - centre) * (x - centre) + (y - centre) * (y - centre) <= radius * radius) put(x, y, colour);
    }

private:
    void put(int x, int y, Rgb colour) { icon_.at(left_ + x, top_ + y) = colour; }

    Picture& icon_;
    int left_;
    int top_;
    int size_;
};

Picture draw_icon(int size)
{
    Picture icon(size, size, GRASS_GREEN);
    const int tile_size = size / CELLS;
    const int seam_width = size / 32;  // none at 16 px, where it would eat a quarter of a tile
    for (int row = 0; row < CELLS; ++row)
        for (int column = 0; column < CELLS; ++column) {
            Tile tile(icon, column, row, tile_size);
            const Kind kind = MAP[row][column];
            tile.fill(ground(kind), seam_width);
            if (kind == START) {
                tile.disc(0.8, WHITE);
                tile.disc(0.55, START_BLUE);
            } else if (kind == GOAL) {
                tile.disc(0.8, GOAL_RED);
                tile.disc(0.55, WHITE);
                tile.disc(0.3, GOAL_RED);
            }
        }
    return icon;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon DIR NAME\n");
        return 2;
    }
    for (const int size : SIZES) {
        const std::string side = std::to_string(size);
        const std::filesystem::path dir = std::filesystem::path(argv[1]) / (side + "x" + side) / "apps";
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        const std::string file = (dir / (std::string(argv[2]) + ".png")).string();
        if (error || !write_png(file, draw_icon(size))) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
