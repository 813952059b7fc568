#include "world.h"

#include <fstream>

Tile* tiles[TOTAL_TILES] = {};

static Tile* make_tile(int x, int y, int type)
{
    SDL_Rect box;
    box.x = static_cast<Sint16>(x);
    box.y = static_cast<Sint16>(y);
    box.w = TILE_WIDTH;
    box.h = TILE_HEIGHT;
    return new Tile{type, box, type != TILE_WALL};
}

static bool is_tile_type(int value)
{
    return value >= 0 && value < TILE_SPRITES;
}

bool read_tile_map(std::istream& in, Tile* out[TOTAL_TILES])
{
    int x = 0;
    int y = 0;
    for (int t = 0; t < TOTAL_TILES; ++t) {
        int type = 0;
        // Only a failed extraction counts: the end of the file right after
        // the hundredth value is fine.
        if (!(in >> type) || !is_tile_type(type)) {
            return false;
        }
        out[t] = make_tile(x, y, type);
        x += TILE_WIDTH;
        if (x >= LEVEL_WIDTH) {
            x = 0;
            y += TILE_HEIGHT;
        }
    }
    return true;
}

bool load_tile_map()
{
    std::ifstream map_file("tile.map");
    if (!map_file.is_open()) {
        return false;
    }
    return read_tile_map(map_file, tiles);
}
