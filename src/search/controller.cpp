// SPDX-License-Identifier: Zlib
#include "search.h"

#include <cstdlib>

// Runs a greedy best-first search over grid cells and gathers the cells it went through. find_path
// moves nodes one at a time from open_list to closed_list, while add_cell filters neighbours and
// records the cell that led to each. collect_path then reads closed_list, so it must run after
// find_path. Cost ignores the steps already taken, so the route need not be the shortest.
Controller controller;

// Rows plus columns between two cells: the search's cost, with a diagonal
// step priced as a row and a column.
static int manhattan_distance(int row, int col, int other_row, int other_col)
{
    return std::abs(row - other_row) + std::abs(col - other_col);
}

static bool inside_grid(int row, int col)
{
    return row >= 0 && row < GRID_SIZE && col >= 0 && col < GRID_SIZE;
}

static bool on_cell(const SearchNode& node, int row, int col)
{
    return node.row == row && node.col == col;
}

static bool list_has(const NodeList& list, int row, int col)
{
    for (const SearchNode& node : list) {
        if (on_cell(node, row, col)) return true;
    }
    return false;
}

bool Controller::is_listed(int row, int col) const
{
    return list_has(open_list, row, col) || list_has(closed_list, row, col);
}

void Controller::add_cell(int row, int col)
{
    // The bounds test comes first because the grid index below relies on it. A listed cell is
    // never offered again, so it keeps its first parent and the search must end.
    if (!inside_grid(row, col) || is_listed(row, col)) {
        return;
    }
    const int value = grid[row * GRID_SIZE + col];
    if (!is_passable(value)) {
        return;
    }
    // Any start tile met, even mid-search, becomes its own parent at cost 0.
    if (value == TILE_START) {
        open_list.push_back({0, row, col, row, col});
        return;
    }
    const int cost = manhattan_distance(row, col, goal_row, goal_col);
    // With nothing expanded yet there is no node to come from, so the cell
    // becomes its own root.
    if (closed_list.empty()) {
        open_list.push_back({cost, row, col, row, col});
        return;
    }
    // find_path closes a node before offering its neighbours, so the last closed node is their
    // parent.
    const SearchNode& expanding = closed_list.back();
    open_list.push_back({cost, row, col, expanding.row, expanding.col});
}

NodeList Controller::without_node(NodeList list, int row, int col)
{
    for (auto node = list.begin(); node != list.end(); ++node) {
        if (on_cell(*node, row, col)) {
            list.erase(node);
            break;
        }
    }
    return list;
}

// The earliest entered of the nodes with the smallest cost.
static const SearchNode& cheapest(const NodeList& open)
{
    const SearchNode* best = &open.front();
    for (const SearchNode& node : open) {
        if (node.cost < best->cost) best = &node;
    }
    return *best;
}

void Controller::find_path(int start_row, int start_col, int goal_row, int goal_col)
{
    add_cell(start_row, start_col);
    this->goal_row = goal_row;
    this->goal_col = goal_col;
    while (!open_list.empty()) {
        // A copy, since replacing open_list below would leave a reference dangling.
        const SearchNode selected = cheapest(open_list);
        closed_list.push_back(selected);
        open_list = without_node(open_list, selected.row, selected.col);
        if (on_cell(selected, goal_row, goal_col)) {
            return;
        }
        const int r = selected.row;
        const int c = selected.col;
        // Offer order settles ties in cost. Diagonals pass even between two walls.
        add_cell(r - 1, c - 1);
        add_cell(r - 1, c);
        add_cell(r - 1, c + 1);
        add_cell(r, c - 1);
        add_cell(r, c + 1);
        add_cell(r + 1, c - 1);
        add_cell(r + 1, c);
        add_cell(r + 1, c + 1);
    }
}

// The last closed node on (row, col), or null.
static const SearchNode* last_closed_on(const NodeList& closed, int row, int col)
{
    const SearchNode* found = nullptr;
    for (const SearchNode& node : closed) {
        if (on_cell(node, row, col)) found = &node;
    }
    return found;
}

NodeList Controller::collect_path() const
{
    NodeList collected;
    // Takes one parent per closed node rather than following a chain, so dead ends count too: S,
    // A, B closed, each from the one before, gives A, S, S.
    for (auto node = closed_list.rbegin(); node != closed_list.rend(); ++node) {
        const SearchNode* parent = last_closed_on(closed_list, node->parent_row, node->parent_col);
        if (parent != nullptr) collected.push_back(*parent);
    }
    return collected;
}
