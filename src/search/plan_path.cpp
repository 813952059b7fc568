// SPDX-License-Identifier: Zlib
#include "search.h"

struct Cell {
    int row = 0;
    int col = 0;
    bool found = false;
};

void plan_path(Controller& search, Tile* const map[TOTAL_TILES])
{
    Cell start;
    Cell goal;
    for (int row = 0; row < GRID_SIZE; ++row) {
        for (int col = 0; col < GRID_SIZE; ++col) {
            const int type = map[row * GRID_SIZE + col]->type;
            search.grid[row * GRID_SIZE + col] = type;
            if (type == TILE_START) start = {row, col, true};
            else if (type == TILE_GOAL) goal = {row, col, true};
        }
    }
    if (!start.found || !goal.found) {
        return;
    }
    search.find_path(start.row, start.col, goal.row, goal.col);

    const NodeList collected = search.collect_path();
    // The last two entries are the start's own and the parent of the node
    // closed second; they are left as they are.
    for (size_t i = 0; i + 2 < collected.size(); ++i) {
        map[collected[i].row * GRID_SIZE + collected[i].col]->type = TILE_PATH;
    }
}

void plan_path()
{
    plan_path(controller, tiles);
}
