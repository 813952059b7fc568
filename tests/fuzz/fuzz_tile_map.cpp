// SPDX-License-Identifier: Zlib
// Any bytes as a map file: the reader either makes all 100 tiles, each with a
// type of 0 to 6 and its own box, or fails with exactly the tiles before the
// failing value. It never looks past the hundredth value.
#include "world.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

// The tiles made, checked one by one; aborts on the first that is wrong.
int check_tiles(Tile* const made[TOTAL_TILES])
{
    int count = 0;
    while (count < TOTAL_TILES && made[count] != nullptr) {
        const Tile& tile = *made[count];
        if (tile.type < 0 || tile.type > 6 || tile.box.x != count % 10 * 80 || tile.box.y != count / 10 * 80 ||
            tile.box.w != 80 || tile.box.h != 80 || tile.passable != (tile.type != TILE_WALL)) {
            std::abort();
        }
        ++count;
    }
    for (int t = count; t < TOTAL_TILES; ++t) {
        if (made[t] != nullptr) std::abort();  // a tile after a gap
    }
    return count;
}

struct Read {
    bool ok;
    int count;
    int types[TOTAL_TILES];
};

Read read(const std::string& text)
{
    Tile* made[TOTAL_TILES] = {};
    std::istringstream in(text);
    Read result{read_tile_map(in, made), 0, {}};
    result.count = check_tiles(made);
    for (int t = 0; t < result.count; ++t) {
        result.types[t] = made[t]->type;
        delete made[t];
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Read first = read(text);
    if (first.ok != (first.count == TOTAL_TILES)) std::abort();
    if (!first.ok) return 0;
    // Whatever follows the hundredth value changes nothing.
    const Read longer = read(text + " x 9 -1");
    if (!longer.ok) std::abort();
    for (int t = 0; t < TOTAL_TILES; ++t) {
        if (longer.types[t] != first.types[t]) std::abort();
    }
    return 0;
}
