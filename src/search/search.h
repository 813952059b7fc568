// SPDX-License-Identifier: Zlib
// The path search: a greedy best-first search over a copy of the map, and the
// marking of the cells it collected as path tiles.
#pragma once

#include "world.h"

#include <vector>

struct SearchNode {
    int cost;  // Manhattan distance to the goal when made; 0 for a start-type cell
    int row;
    int col;
    int parent_row;
    int parent_col;
};

using NodeList = std::vector<SearchNode>;

class Controller {
public:
    // Destroys closed_list, then open_list.
    virtual ~Controller() = default;

    // True when a node of open_list or closed_list stands on (row, col).
    bool is_listed(int row, int col) const;

    // Offers a cell to the search; does nothing for a cell outside the grid,
    // a cell already listed or a wall.
    void add_cell(int row, int col);

    // Returns `list` without its first node on (row, col); unchanged when none is.
    static NodeList without_node(NodeList list, int row, int col);

    // Searches grid from the start to the goal, leaving the expanded nodes on
    // closed_list; expects both lists empty. Reports nothing.
    void find_path(int start_row, int start_col, int goal_row, int goal_col);

    // Returns, for each closed node from the last to the first, the closed node
    // of its parent cell (the last such node); empty for an empty closed_list.
    NodeList collect_path() const;

    NodeList open_list;    // in order of entry
    NodeList closed_list;  // in order of expansion
    int grid[TOTAL_TILES] = {};
    int goal_row = 0;
    int goal_col = 0;
};

// The program's one search, used by plan_path().
extern Controller controller;

// Copies the types of `map` into the grid of `search`, searches from the last
// start tile to the last goal tile and rewrites all but the last two collected
// cells to TILE_PATH; marks nothing when the map lacks a start or a goal.
void plan_path(Controller& search, Tile* const map[TOTAL_TILES]);

// plan_path on `controller` and `tiles`.
void plan_path();
